#include "dbf_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "format.h"
#include "test_support.h"

namespace {

using frame_test::ScratchFolder;

std::string descriptor(const std::string& name, char type, std::uint8_t width, std::uint8_t position = 0) {
  std::string d(32, '\0');
  d.replace(0, name.size(), name);
  d[11] = type;
  d[12] = static_cast<char>(position);
  d[16] = static_cast<char>(width);
  return d;
}

struct Walked {
  std::vector<std::uint8_t> widths;
  frame::DescriptorWalk walk;
  std::uint8_t next;  // the byte read after the walk
  frame::DbfHeader header;
};

void collect(void* context, const frame::FieldDescriptor& d) {
  static_cast<std::vector<std::uint8_t>*>(context)->push_back(d.bytes[frame::kFieldWidthOffset]);
}

Walked walkFile(const std::string& bytes) {
  ScratchFolder folder;
  frame::ByteReader reader;
  EXPECT_EQ(frame::open(reader, folder.write("t.dbf", bytes).c_str()), 0);
  Walked result;
  result.header = frame::readDbfHeader(reader);
  result.walk = frame::readFieldDescriptors(reader, collect, &result.widths);
  result.next = frame::readByte(reader);
  frame::close(reader);
  return result;
}

const std::string kHeader(32, '\0');

TEST(DbfTableTest, ShortFileCompletesTheHeaderWithEndMarks) {
  const Walked w = walkFile("\x03\x5a");
  EXPECT_EQ(w.header.bytes[1], 0x5a);
  for (std::uint32_t i = 2; i < frame::kDbfHeaderSize; ++i) EXPECT_EQ(w.header.bytes[i], frame::kEndMark);
  EXPECT_TRUE(w.widths.empty());
  EXPECT_FALSE(w.header.complete);
}

TEST(DbfTableTest, HeaderIsCompleteWhenTheFileHoldsAll32Bytes) {
  // A 0x1A among the header bytes is data, not the end of the file.
  const std::string header = std::string(31, '\x1a');
  for (const auto& [bytes, complete] : {std::pair{header, false}, std::pair{header + "\x1a", true},
                                        std::pair{header + "\x1a\r", true}, std::pair{std::string(), false}}) {
    EXPECT_EQ(walkFile(bytes).header.complete, complete) << bytes.size() << " bytes";
  }
}

TEST(DbfTableTest, WalkCases) {
  const std::string header26 = std::string(4, '\0') + "\x1a" + std::string(27, '\0');
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::uint8_t> widths;
    std::uint64_t consumed;
    std::uint8_t next;
  } cases[] = {
      {"no fields", kHeader + "\r*", {}, 1, '*'},
      {"0x1A in the header", header26 + descriptor("A", 'C', 3) + "\r ", {3}, 33, ' '},
      {"width 13 is data", kHeader + descriptor("A", 'C', 13) + "\r ", {13}, 33, ' '},
      {"0x1A in a descriptor is data",
       kHeader + descriptor("A", 'C', 26) + descriptor("B", 'C', 1, 26) + "\r ", {26, 1}, 65, ' '},
      {"a 0x1A where a descriptor begins is data",
       kHeader + descriptor("\x1a", 'C', 4) + "\r ", {4}, 33, ' '},
      {"ends inside a descriptor", kHeader + descriptor("A", 'C', 2) + std::string("B\0\0", 3), {2}, 35, frame::kEndMark},
      {"no terminator", kHeader + descriptor("A", 'C', 2) + descriptor("B", 'C', 5), {2, 5}, 64, frame::kEndMark},
      {"widths 0 and 255", kHeader + descriptor("A", 'C', 0) + descriptor("B", 'C', 255) + "\r", {0, 255}, 65,
       frame::kEndMark},
  };
  for (const auto& c : cases) {
    const Walked w = walkFile(c.bytes);
    EXPECT_EQ(w.widths, c.widths) << c.what;
    EXPECT_EQ(w.walk.bytesConsumed, c.consumed) << c.what;
    EXPECT_EQ(w.next, c.next) << c.what;
  }
}

TEST(DbfTableTest, SkipsToTheHeaderLengthOnlyWhenItLiesBeyond) {
  const struct {
    std::uint16_t headerLength;
    char first;
  } cases[] = {{0, 'a'}, {65, 'a'}, {66, 'b'}, {68, 'd'}, {500, static_cast<char>(frame::kEndMark)}};
  for (const auto& c : cases) {
    std::string bytes = kHeader + descriptor("A", 'C', 2) + "\rabcd";
    bytes[frame::kHeaderLengthOffset] = static_cast<char>(c.headerLength & 0xFF);
    bytes[frame::kHeaderLengthOffset + 1] = static_cast<char>(c.headerLength >> 8);
    bytes[frame::kRecordLengthOffset] = 0x25;
    bytes[frame::kRecordLengthOffset + 1] = 0x01;
    ScratchFolder folder;
    frame::ByteReader reader;
    ASSERT_EQ(frame::open(reader, folder.write("t.dbf", bytes).c_str()), 0);
    const frame::DbfHeader header = frame::readDbfHeader(reader);
    std::vector<std::uint8_t> widths;
    const frame::DescriptorWalk walk = frame::readFieldDescriptors(reader, collect, &widths);
    EXPECT_EQ(frame::headerLengthOf(header), c.headerLength);
    EXPECT_EQ(frame::recordLengthOf(header), 0x125u);
    frame::skipToFirstRecord(reader, header, walk);
    EXPECT_EQ(frame::readByte(reader), static_cast<std::uint8_t>(c.first)) << c.headerLength;
    frame::close(reader);
  }
}

TEST(DbfTableTest, FieldTableSumsEveryWidth) {
  // More fields than a 16-bit header length can describe, and a wide character field's whole width.
  frame::FieldTable table;
  for (std::uint32_t i = 0; i < 2049; ++i) frame::appendWidth(table, i % 2 ? 255 : 1);
  frame::appendWidth(table, 300);
  EXPECT_EQ(table.recordWidth, 1024u * 255 + 1025 + 300);
}

TEST(DbfTableTest, LittleEndianDecoding) {
  const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0xFF};
  EXPECT_EQ(frame::readLittleEndian(bytes, 1), 0x01u);
  EXPECT_EQ(frame::readLittleEndian(bytes, 2), 0x0201u);
  EXPECT_EQ(frame::readLittleEndian(bytes, 4), 0xFF030201u);
}

}  // namespace
