#include "dbf_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "format.h"
#include "test_support.h"

namespace {

using frame_test::ScratchFolder;

std::string descriptor(const std::string& name, char type, std::uint8_t width, std::uint8_t position = 0,
                       std::uint8_t decimals = 0) {
  std::string d(32, '\0');
  d.replace(0, name.size(), name);
  d[11] = type;
  d[12] = static_cast<char>(position);
  d[16] = static_cast<char>(width);
  d[17] = static_cast<char>(decimals);
  return d;
}

frame::FieldDescriptor fieldOf(const std::string& bytes) {
  frame::FieldDescriptor d;
  for (std::uint32_t i = 0; i < frame::kDescriptorSize; ++i) d.bytes[i] = static_cast<std::uint8_t>(bytes[i]);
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

TEST(DbfTableTest, TheWideReadingOnlyWhereTheRecordLengthBearsItOut) {
  const struct {
    const char* what;
    std::vector<std::string> fields;
    std::uint16_t recordLength;
    bool wide;
    std::uint64_t width;  // the record less its flag, in the reading taken
  } cases[] = {
      {"a decimal byte, the narrow length", {descriptor("CODE", 'C', 10, 0, 1), descriptor("QTY", 'N', 4)}, 15, false, 14},
      {"a decimal byte, the wide length", {descriptor("CODE", 'C', 10, 0, 1), descriptor("QTY", 'N', 4)}, 271, true, 270},
      {"a decimal byte, neither length", {descriptor("CODE", 'C', 10, 0, 1), descriptor("QTY", 'N', 4)}, 0, false, 14},
      {"Clipper's 300 bytes", {descriptor("LONG", 'C', 44, 0, 1)}, 301, true, 300},
      {"two wide fields", {descriptor("A", 'C', 0, 0, 2), descriptor("B", 'C', 1, 0, 1)}, 770, true, 769},
      // Only a character field's decimal byte is a width's high byte.
      {"a numeric decimal count", {descriptor("N", 'N', 5, 0, 2)}, 518, false, 5},
      {"nothing to read wide", {descriptor("C", 'C', 5)}, 6, false, 5},
      {"a lower-case type", {descriptor("C", 'c', 5, 0, 1)}, 262, false, 5},
  };
  for (const auto& c : cases) {
    frame::FieldWidths widths;
    bool depends = false;
    for (const std::string& field : c.fields) {
      frame::appendField(widths, fieldOf(field));
      depends = depends || frame::widthDependsOnReading(fieldOf(field));
    }
    frame::DbfHeader header{};
    header.bytes[frame::kRecordLengthOffset] = static_cast<std::uint8_t>(c.recordLength & 0xFF);
    header.bytes[frame::kRecordLengthOffset + 1] = static_cast<std::uint8_t>(c.recordLength >> 8);
    EXPECT_EQ(frame::readsWide(widths, header), c.wide) << c.what;
    EXPECT_EQ((c.wide ? widths.wide : widths.narrow).recordWidth, c.width) << c.what;
    std::uint64_t sum = 0;
    for (const std::string& field : c.fields) sum += frame::fieldWidthOf(fieldOf(field), c.wide);
    EXPECT_EQ(sum, c.width) << c.what;
    EXPECT_EQ(depends, widths.wide.recordWidth != widths.narrow.recordWidth) << c.what;
  }
}

// Walks `bytes` with an action that sums the fields ahead at the descriptor `at` (1-based).
struct LookAhead {
  frame::ByteReader* reader;
  std::uint64_t at;
  std::uint64_t walked = 0;
  frame::FieldWidths ahead;
  std::vector<std::uint8_t> widths;  // of every descriptor the walk itself hands over
};

TEST(DbfTableTest, TheFieldsAheadAreSummedAndTheWalkGoesOnWhereItStood) {
  const std::string table = kHeader + descriptor("A", 'C', 1) + descriptor("B", 'C', 2, 0, 1) + descriptor("C", 'N', 3) +
                            descriptor("D", 'C', 4, 0, 2) + std::string("\r*") + descriptor("R", 'C', 99);
  for (const std::uint64_t at : {1, 2, 4}) {
    ScratchFolder folder;
    frame::ByteReader reader;
    ASSERT_EQ(frame::open(reader, folder.write("t.dbf", table).c_str()), 0);
    (void)frame::readDbfHeader(reader);
    LookAhead look{&reader, at, 0, {}, {}};
    const frame::DescriptorWalk walk = frame::readFieldDescriptors(
        reader,
        [](void* context, const frame::FieldDescriptor& d) {
          LookAhead& l = *static_cast<LookAhead*>(context);
          l.widths.push_back(d.bytes[frame::kFieldWidthOffset]);
          if (++l.walked == l.at) frame::addFieldsAhead(*l.reader, l.walked, l.ahead);
        },
        &look);
    EXPECT_EQ(look.widths, (std::vector<std::uint8_t>{1, 2, 3, 4})) << at;
    EXPECT_EQ(walk.bytesConsumed, 4u * 32 + 1) << at;
    EXPECT_EQ(frame::readByte(reader), '*') << at;
    const std::uint64_t narrow[] = {0, 2 + 3 + 4, 3 + 4, 4, 0};
    const std::uint64_t wide[] = {0, 258 + 3 + 516, 3 + 516, 516, 0};
    EXPECT_EQ(look.ahead.narrow.recordWidth, narrow[at]) << at;
    EXPECT_EQ(look.ahead.wide.recordWidth, wide[at]) << at;
    frame::close(reader);
  }
}

TEST(DbfTableTest, LittleEndianDecoding) {
  const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0xFF};
  EXPECT_EQ(frame::readLittleEndian(bytes, 1), 0x01u);
  EXPECT_EQ(frame::readLittleEndian(bytes, 2), 0x0201u);
  EXPECT_EQ(frame::readLittleEndian(bytes, 4), 0xFF030201u);
}

}  // namespace
