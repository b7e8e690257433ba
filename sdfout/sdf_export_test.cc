// Unit tests of the SDF export: which reading of a character field's width its
// lines take, the narrow one of the width byte or the wide one of Clipper, FoxPro
// and Perl XBase, as the header's record length decides (the rule itself is
// dbf_table's, and dbf_table_test's).
#include "sdf_export.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::string descriptor(const std::string& name, std::uint8_t type, std::uint8_t width, std::uint8_t decimals) {
  std::string d(frame::kDescriptorSize, '\0');
  d.replace(frame::kFieldNameOffset, name.size(), name);
  d[frame::kFieldTypeOffset] = static_cast<char>(type);
  d[frame::kFieldWidthOffset] = static_cast<char>(width);
  d[frame::kFieldDecimalsOffset] = static_cast<char>(decimals);
  return d;
}

// A table of `descriptors` whose header gives `recordLength`, with `records` after its terminator.
std::string table(std::uint16_t recordLength, const std::vector<std::string>& descriptors, const std::string& records) {
  std::string header(frame::kDbfHeaderSize, '\0');
  const auto headerLength =
      static_cast<std::uint16_t>(frame::kDbfHeaderSize + frame::kDescriptorSize * descriptors.size() + 1);
  header[frame::kHeaderLengthOffset] = static_cast<char>(headerLength & 0xFF);
  header[frame::kHeaderLengthOffset + 1] = static_cast<char>(headerLength >> 8);
  header[frame::kRecordLengthOffset] = static_cast<char>(recordLength & 0xFF);
  header[frame::kRecordLengthOffset + 1] = static_cast<char>(recordLength >> 8);
  std::string bytes = header;
  for (const std::string& d : descriptors) bytes += d;
  return bytes + "\r" + records;
}

// `count` records of `width` bytes after the deletion flag, each of its own letter. Built by
// appending, which keeps GCC 12's Release build free of a false -Wrestrict.
std::string records(int count, std::size_t width) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes += ' ';
    bytes.append(width, static_cast<char>('a' + i));
  }
  return bytes;
}

// The lines of those records, `width` bytes each.
std::string lines(int count, std::size_t width) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text.append(width, static_cast<char>('a' + i));
    text += "\r\n";
  }
  return text;
}

// The SDF text of `bytes`, as sdfout writes it.
std::string sdfTextOf(const std::string& bytes) {
  frame_test::ScratchFolder folder;
  frame::ByteReader reader;
  EXPECT_EQ(frame::open(reader, folder.write("t.dbf", bytes).c_str()), 0);
  frame::ScriptWriter writer;
  frame::create(writer, folder.path("t.asc").c_str());
  sdfout::writeSdfText(reader, writer, "t");
  frame::close(reader);
  frame::close(writer);
  return folder.read("t.asc");
}

TEST(SdfExportTest, TheRecordLengthDecidesHowWideACharacterFieldIs) {
  // CODE C 10 with a decimal byte of 1 and QTY N 4 with 2 decimals: 14 bytes a record narrow,
  // 270 wide (CODE 266), flag included 15 or 271.
  const std::vector<std::string> fields = {descriptor("CODE", 'C', 10, 1), descriptor("QTY", 'N', 4, 2)};
  const struct {
    const char* what;
    std::uint16_t recordLength;
    std::size_t width;  // of each record after its flag, and of each line
  } cases[] = {
      {"the narrow record length", 15, 14},
      {"the wide record length", 271, 270},
      {"a record length that fits neither", 600, 14},
      {"no record length", 0, 14},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sdfTextOf(table(c.recordLength, fields, records(3, c.width))), lines(3, c.width)) << c.what;
  }
}

}  // namespace
