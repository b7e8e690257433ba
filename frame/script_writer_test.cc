#include "script_writer.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "block_file.h"
#include "byte_reader.h"
#include "failure.h"
#include "test_support.h"

namespace {

using frame_test::ScratchFolder;

TEST(ScriptWriterTest, WritesNumbersInDecimal) {
  const struct {
    std::int32_t value;
    const char* text;
  } cases[] = {{0, "0"}, {255, "255"}, {-7, "-7"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}};
  ScratchFolder folder;
  for (const auto& c : cases) {
    frame::ScriptWriter writer;
    frame::create(writer, folder.path("n").c_str());
    frame::writeNumber(writer, c.value);
    frame::close(writer);
    EXPECT_EQ(folder.read("n"), c.text);
  }
}

TEST(ScriptWriterTest, FileHoldsExactlyTheBytesWritten) {
  ScratchFolder folder;
  frame::ScriptWriter writer;
  frame::create(writer, folder.write("out", std::string(500, 'o')).c_str());
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    frame::writeText(writer, "ab");
    frame::writeChar(writer, static_cast<std::uint8_t>(i));
    frame::endLine(writer);
    expected += "ab";
    expected += static_cast<char>(i);
    expected += "\r\n";
  }
  frame::close(writer);
  EXPECT_EQ(folder.read("out"), expected);
}

TEST(ScriptWriterTest, FlushReachesTheFileWhileOpen) {
  ScratchFolder folder;
  frame::ScriptWriter writer;
  frame::create(writer, folder.path("out").c_str());
  frame::writeText(writer, "line");
  frame::endLine(writer);
  EXPECT_EQ(folder.read("out"), "");
  frame::flush(writer);
  EXPECT_EQ(folder.read("out"), "line\r\n");
  frame::close(writer);
}

TEST(ScriptWriterTest, StopKeepsWhatWasHandedOnAndLosesTheWritersBuffer) {
  ScratchFolder folder;
  const std::string name = folder.path("out");
  const auto result = frame_test::runInChild([&] {
    frame::ScriptWriter writer;
    frame::create(writer, name.c_str());
    frame::writeText(writer, std::string(200, 'x'));
    frame::stopWithFailure(7, 0);
  });
  EXPECT_EQ(result.status, 7);
  EXPECT_EQ(folder.read("out"), std::string(frame::kWriterBufferSize, 'x'));
}

TEST(ScriptWriterTest, FullDiskStopsWith101) {
  for (const bool flushFirst : {false, true}) {
    const auto result = frame_test::runInChild([&] {
      frame::ScriptWriter writer;
      frame::create(writer, frame_test::fullDevice());
      frame::writeChar(writer, 'x');
      if (flushFirst) frame::flush(writer);
      frame::close(writer);
    });
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out.substr(0, 17), "Runtime error 101");
  }
}

TEST(ScriptWriterTest, CreateFailureStopsWithTheHostNumber) {
  ScratchFolder folder;
  const std::string missing = folder.path("no/such");
  const std::string directory = folder.root;
  EXPECT_EQ(frame_test::runInChild([&] {
              frame::ScriptWriter writer;
              frame::create(writer, missing.c_str());
            }).status,
            frame_test::missingFolderFailure());
  EXPECT_EQ(frame_test::runInChild([&] {
              frame::ScriptWriter writer;
              frame::create(writer, directory.c_str());
            }).status,
            5);
}

TEST(ScriptWriterTest, CreateRefusesAnOpenInputWhateverTheNameAndLeavesItAlone) {
  ScratchFolder folder;
  const std::string input = folder.write("in", "table bytes");
  // Where the host cannot make a symbolic link, the end-to-end tests make one from outside.
  const bool symbolic = frame_test::makeSymbolicLink("in", folder.path("symbolic"));
  frame_test::makeHardLink(input, folder.path("hard"));
  for (const bool asBlockFile : {false, true}) {
    for (const std::string name : {"in", "symbolic", "hard"}) {
      if (name == "symbolic" && !symbolic) continue;
      const std::string output = folder.path(name);
      const auto result = frame_test::runInChild([&] {
        frame::ByteReader reader;
        frame::BlockFile index;
        const int opened = asBlockFile ? frame::open(index, input.c_str()) : frame::open(reader, input.c_str());
        if (opened != 0) return;
        frame::ScriptWriter writer;
        frame::create(writer, output.c_str());
      });
      EXPECT_EQ(result.status, 5) << name << (asBlockFile ? " over a BlockFile" : " over a ByteReader");
      EXPECT_EQ(folder.read("in"), "table bytes") << name;
    }
  }
}

TEST(ScriptWriterTest, CreateReplacesAFileThatWasAnInputOnceClosed) {
  ScratchFolder folder;
  const std::string name = folder.write("in", "table bytes");
  frame::ByteReader reader;
  ASSERT_EQ(frame::open(reader, name.c_str()), 0);
  frame::close(reader);
  frame::ScriptWriter writer;
  frame::create(writer, name.c_str());
  frame::close(writer);
  EXPECT_EQ(folder.read("in"), "");
}

TEST(ScriptWriterTest, WritingToAClosedWriterStopsWith105) {
  EXPECT_EQ(frame_test::runInChild([] {
              frame::ScriptWriter writer;
              frame::writeChar(writer, 'x');
            }).status,
            105);
  EXPECT_EQ(frame_test::runInChild([] {
              frame::ScriptWriter writer;
              frame::flush(writer);
            }).status,
            103);
}

}  // namespace
