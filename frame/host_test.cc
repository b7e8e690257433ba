// The contract of host.h that every host keeps, on real files in a scratch folder:
// the same calls give the same answers on Linux (and its cross builds) and on
// Windows. What rightly differs between hosts comes from the host's test support
// (test_support.h); what only one host has is tested in its own host_<os>_test.cc.
#include "host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>

#include "test_support.h"

namespace {

using frame::HostHandle;

// Everything left in the file from its position on.
std::string readRest(HostHandle handle) {
  std::string bytes;
  std::uint8_t buffer[100];
  std::uint32_t got = 0;
  while (frame::hostRead(handle, buffer, sizeof buffer, got) == 0 && got > 0) {
    bytes.append(reinterpret_cast<const char*>(buffer), got);
  }
  return bytes;
}

const std::string kAwkwardBytes("a\r\nb\x1a\x00\n\r", 8);

TEST(HostTest, OpeningAnInput) {
  frame_test::ScratchFolder folder;
  folder.write("table.dbf", "x");
  std::filesystem::create_directory(folder.path("dir.dbf"));
  const struct {
    std::string name;
    int failure;
    bool device;
  } cases[] = {
      {folder.path("table.dbf"), 0, false},
      {folder.path("TABLE.DBF"), 0, false},  // the host's lookup, or its file system, ignores letter case
      {folder.path("gone.dbf"), 2, false},
      {folder.path("nodir") + "/gone.dbf", frame_test::missingFolderFailure(), false},
      {folder.path("dir.dbf"), 5, false},  // a directory is no input
      {frame_test::nullDevice(), 0, true},
      {folder.path(std::string(frame::hostLongestName() + 1, 'n')), 3, false},  // longer than the host takes
  };
  for (const auto& c : cases) {
    HostHandle handle;
    bool device = false;
    EXPECT_EQ(frame::hostOpenExisting(c.name.c_str(), handle, device), c.failure) << c.name;
    EXPECT_EQ(frame::isOpen(handle), c.failure == 0) << c.name;
    if (c.failure == 0) {
      EXPECT_EQ(device, c.device) << c.name;
      EXPECT_EQ(frame::hostClose(handle, frame::Direction::reading), 0);
    }
  }
}

TEST(HostTest, BytesGoThroughUnchanged) {
  frame_test::ScratchFolder folder;
  const std::string name = folder.path("out.asc");
  HostHandle handle;
  bool device = true;
  ASSERT_EQ(frame::hostOpenForWriting(name.c_str(), handle, device), 0);
  EXPECT_FALSE(device);
  std::uint32_t written = 0;
  ASSERT_EQ(frame::hostWrite(handle, reinterpret_cast<const std::uint8_t*>(kAwkwardBytes.data()),
                             static_cast<std::uint32_t>(kAwkwardBytes.size()), written),
            0);
  EXPECT_EQ(written, kAwkwardBytes.size());
  ASSERT_EQ(frame::hostClose(handle, frame::Direction::writing), 0);
  EXPECT_EQ(folder.read("out.asc"), kAwkwardBytes);

  bool inputDevice = true;
  ASSERT_EQ(frame::hostOpenExisting(name.c_str(), handle, inputDevice), 0);
  EXPECT_EQ(readRest(handle), kAwkwardBytes);
  EXPECT_EQ(frame::hostClose(handle, frame::Direction::reading), 0);
}

TEST(HostTest, AnOutputIsEmptiedOnlyByTruncate) {
  frame_test::ScratchFolder folder;
  const std::string name = folder.write("out.asc", "old contents");
  HostHandle handle;
  bool device = false;
  ASSERT_EQ(frame::hostOpenForWriting(name.c_str(), handle, device), 0);
  EXPECT_EQ(folder.read("out.asc"), "old contents");
  EXPECT_EQ(frame::hostTruncate(handle, name.c_str()), 0);
  EXPECT_EQ(folder.read("out.asc"), "");
  std::uint32_t written = 0;
  EXPECT_EQ(frame::hostWrite(handle, reinterpret_cast<const std::uint8_t*>("new"), 3, written), 0);
  EXPECT_EQ(frame::hostClose(handle, frame::Direction::writing), 0);
  EXPECT_EQ(folder.read("out.asc"), "new");
}

TEST(HostTest, OutputsThatAreRefused) {
  frame_test::ScratchFolder folder;
  const std::string directory = folder.path("dir.asc");
  std::filesystem::create_directory(directory);
  const struct {
    std::string name;
    int failure;
  } cases[] = {
      {directory, 5},
      {folder.path("nodir") + "/x.asc", frame_test::missingFolderFailure()},
  };
  for (const auto& c : cases) {
    HostHandle handle;
    bool device = false;
    EXPECT_EQ(frame::hostOpenForWriting(c.name.c_str(), handle, device), c.failure) << c.name;
    EXPECT_FALSE(frame::isOpen(handle));
  }
}

TEST(HostTest, SeeksTakeTheWholeUnsignedOffset) {
  frame_test::ScratchFolder folder;
  const std::string name = folder.write("t.mdx", "0123456789");
  HostHandle handle;
  bool device = false;
  ASSERT_EQ(frame::hostOpenExisting(name.c_str(), handle, device), 0);
  const struct {
    std::uint32_t offset;
    std::string rest;
  } cases[] = {{3, "3456789"}, {0x80000000u, ""}, {0xFFFFFFFFu, ""}, {0, "0123456789"}, {10, ""}, {11, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(frame::hostSeek(handle, c.offset), 0) << c.offset;
    EXPECT_EQ(readRest(handle), c.rest) << c.offset;
  }
  EXPECT_EQ(frame::hostClose(handle, frame::Direction::reading), 0);
}

TEST(HostTest, APipeReadsToItsEndAndCannotSeek) {
  const HostHandle pipe{frame_test::pipeHolding("abc")};
  EXPECT_EQ(frame::hostSeek(pipe, 0), 156);  // DOS's seek error
  EXPECT_EQ(readRest(pipe), "abc");
  std::uint8_t byte = 0;
  std::uint32_t got = 1;
  EXPECT_EQ(frame::hostRead(pipe, &byte, 1, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(frame::hostClose(pipe, frame::Direction::reading), 0);
}

// What the standard stream `stream` holds after `write` has written `bytes` to it.
std::string writtenTo(int stream, const std::string& bytes, void (*write)(const char*, std::uint32_t)) {
  return frame_test::writtenToStandardStream(stream,
                                             [&] { write(bytes.data(), static_cast<std::uint32_t>(bytes.size())); });
}

// Whatever the locale or code page, a letter, a digit and a blank are drawn, one column each, and a
// control byte or DEL is what a display would act on.
TEST(HostTest, ControlBytesAreNeverDrawn) {
  for (const char c : std::string("A~ 0")) {
    const frame::DisplayedCharacter shown = frame::hostMeasureCharacter(&c, 1);
    EXPECT_EQ((std::tuple{shown.size, shown.columns, shown.drawn}), (std::tuple{1u, 1, true})) << c;
  }
  for (const char c : std::string("\x01\x07\x0a\x1b\x1f\x7f\x00", 7)) {
    const frame::DisplayedCharacter shown = frame::hostMeasureCharacter(&c, 1);
    EXPECT_EQ((std::tuple{shown.size, shown.drawn}), (std::tuple{1u, false})) << int{c};
  }
}

TEST(HostTest, FailureLineIsBinary) {
  EXPECT_EQ(writtenTo(1, kAwkwardBytes, frame::hostWriteFailureLine), kAwkwardBytes);
}

// `text` with each LF made the host's line end.
std::string withLineEnds(const std::string& text) {
  std::string lines;
  for (const char c : text) {
    if (c == '\n') {
      lines += frame_test::textLineEnd();
    } else {
      lines += c;
    }
  }
  return lines;
}

// The console ends its plain lines with LF; on standard error each becomes the line end of the host's
// text files, and every other byte stays as it is, also where the line ends fill the host's own buffer.
TEST(HostTest, PlainLinesEndAsTheHostsTextDoes) {
  const std::string cases[] = {
      "A DBF compatible text file of type sdf has been written to parts.ASC\n",
      kAwkwardBytes,
      std::string(600, '\n'),
      std::string(511, 'x') + "\n" + std::string(700, 'y') + "\n",
  };
  for (const std::string& given : cases) {
    EXPECT_EQ(writtenTo(2, given, frame::hostWritePlain), withLineEnds(given)) << given.size();
  }
}

}  // namespace
