// copyLines against the byte services it stands for: the same files, the same
// host reads and writes, the same output after a stop, for files and devices.
#include "record_copy.h"

#include <iterator>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using frame_test::ScratchFolder;

// What copyLines must match: the byte services, one call per byte.
void linesByTheServices(frame::ByteReader& reader, frame::ScriptWriter& writer, const frame::LineShape& shape) {
  while (!frame::atEnd(reader)) {
    for (std::uint32_t i = 0; i < shape.dropped; ++i) (void)frame::readByte(reader);
    for (std::uint64_t i = 0; i < shape.kept; ++i) frame::writeChar(writer, frame::readByte(reader));
    frame::endLine(writer);
  }
}

using LineCopy = void (*)(frame::ByteReader&, frame::ScriptWriter&, const frame::LineShape&);

// Where a copy of lines leaves the files, seen from outside and from inside.
struct LinesRun {
  std::string inFile;         // what the output file holds right after the copy
  std::uint32_t handedOn = 0; // bytes in the write-behind
  std::string inWriter;       // the writer's own buffer, not yet handed on
  std::string afterStop;      // what the output file holds after a stop right there
  std::string restOfInput;    // every byte the reader gives afterwards
  std::string whole;          // the output file once closed
};

// Reads `lead` bytes, writes `lead` bytes, copies lines with `copy`, and, after a
// record that starts with 0x1A, skips that byte and copies on.
LinesRun runLines(LineCopy copy, const std::string& input, const frame::LineShape& shape, std::size_t lead,
                  const char* output) {
  ScratchFolder folder;
  const std::string in = folder.write("in", input);
  const std::string out = output != nullptr ? std::string(output) : folder.path("out");
  const auto start = [&](frame::ByteReader& reader, frame::ScriptWriter& writer) {
    EXPECT_EQ(frame::open(reader, in.c_str()), 0);
    frame::create(writer, out.c_str());
    for (std::size_t i = 0; i < lead; ++i) (void)frame::readByte(reader);
    frame::writeText(writer, std::string(lead, '>'));
    copy(reader, writer, shape);
    if (!frame::atFileEnd(reader)) {
      (void)frame::readByte(reader);
      copy(reader, writer, shape);
    }
  };
  LinesRun run;
  const auto stopped = frame_test::runInChild([&] {
    frame::ByteReader reader;
    frame::ScriptWriter writer;
    start(reader, writer);
    frame::stopWithFailure(7, 0);
  });
  EXPECT_EQ(stopped.status, 7);
  if (output == nullptr) run.afterStop = folder.read("out");
  frame::ByteReader reader;
  frame::ScriptWriter writer;
  start(reader, writer);
  if (output == nullptr) run.inFile = folder.read("out");
  run.handedOn = writer.file.count;
  run.inWriter.assign(reinterpret_cast<const char*>(writer.buffer), writer.count);
  while (!frame::atFileEnd(reader)) run.restOfInput += static_cast<char>(frame::readByte(reader));
  frame::close(reader);
  frame::close(writer);
  if (output == nullptr) run.whole = folder.read("out");
  return run;
}

// `count` records of `dropped` + `kept` bytes, whose fields hold 0x1A, CR, LF and
// NUL among letters; the flags are blanks and asterisks.
std::string records(const frame::LineShape& shape, std::size_t count) {
  std::string bytes;
  for (std::size_t r = 0; r < count; ++r) {
    bytes += r % 5 == 0 ? '*' : ' ';
    bytes += std::string(shape.dropped - 1, '#');
    for (std::uint64_t i = 0; i < shape.kept; ++i) {
      static constexpr char kSpecial[] = {'\x1A', '\r', '\n', '\0'};
      bytes += (r + i) % 13 == 0 ? kSpecial[(r + i) % 4] : static_cast<char>('a' + (r * 7 + i) % 26);
    }
  }
  return bytes;
}

// The line shapes and the four ways an input can end, crossed; one test each,
// so that a host whose child runs replay their test (Windows) replays a short one.
const frame::LineShape kCopyShapes[] = {{1, 0}, {1, 9}, {1, 16}, {1, 17}, {1, 199}, {3, 300}, {1, 70000}};
constexpr int kInputEnds = 4;

class CopyLinesTest : public testing::TestWithParam<std::tuple<int, int>> {};

// The input of shape `shape` that ends the way `end` names.
std::string inputEnding(const frame::LineShape& shape, int end) {
  // Enough records to cross the read-ahead and the write-behind a few times.
  const std::size_t size = shape.dropped + shape.kept;
  const std::string body = records(shape, frame::hostBuffers().slotSize * 5 / 2 / size + 1);
  const std::size_t half = body.size() / 2 / size * size;
  switch (end) {
    case 0:
      return body + "\x1A" + records(shape, 3);  // the end mark, then bytes never exported
    case 1:
      return body;  // the physical end after a whole record
    case 2:
      return body.substr(0, body.size() - 5);  // the last record cut short
    default:
      return body.substr(0, half) + "\x1A" + body.substr(half);  // 0x1A mid-way
  }
}

TEST_P(CopyLinesTest, LeavesTheFilesAsTheByteServicesDo) {
  const frame::LineShape shape = kCopyShapes[std::get<0>(GetParam())];
  const std::string input = inputEnding(shape, std::get<1>(GetParam()));
  for (const std::size_t lead : {std::size_t{0}, std::size_t{77}}) {
    SCOPED_TRACE(testing::Message() << "dropped " << shape.dropped << ", kept " << shape.kept << ", input "
                                    << input.size() << " bytes, lead " << lead);
    const LinesRun expected = runLines(linesByTheServices, input, shape, lead, nullptr);
    const LinesRun actual = runLines(frame::copyLines, input, shape, lead, nullptr);
    EXPECT_EQ(actual.inFile, expected.inFile);
    EXPECT_EQ(actual.handedOn, expected.handedOn);
    EXPECT_EQ(actual.inWriter, expected.inWriter);
    EXPECT_EQ(actual.afterStop, expected.afterStop);
    EXPECT_EQ(actual.restOfInput, expected.restOfInput);
    EXPECT_EQ(actual.whole, expected.whole);
    EXPECT_GT(expected.whole.size(), lead);
  }
}

INSTANTIATE_TEST_SUITE_P(ShapesAndEnds, CopyLinesTest,
                         testing::Combine(testing::Range(0, static_cast<int>(std::size(kCopyShapes))),
                                          testing::Range(0, kInputEnds)));

TEST(CopyLinesTest, ToADeviceReadsAsTheByteServicesDo) {
  for (const frame::LineShape& shape : {frame::LineShape{1, 9}, frame::LineShape{1, 300}}) {
    const std::string input = records(shape, 1000) + "\x1A" + records(shape, 2);
    const LinesRun expected = runLines(linesByTheServices, input, shape, 5, frame_test::nullDevice());
    const LinesRun actual = runLines(frame::copyLines, input, shape, 5, frame_test::nullDevice());
    EXPECT_EQ(actual.restOfInput, expected.restOfInput);
    EXPECT_EQ(actual.inWriter, expected.inWriter);
    EXPECT_EQ(expected.inWriter, "");  // a device is handed its bytes on at the end of each operation
  }
}

}  // namespace
