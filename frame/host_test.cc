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

// The output's create as the frame makes it: what stands under the name, then the output made
// from that; 0 or the failure number of the first step that refused.
int createOutput(const std::string& name, HostHandle& handle, bool& device) {
  frame::OutputFound found;
  const int failure = frame::hostFindOutput(name.c_str(), found);
  return failure != 0 ? failure : frame::hostCreateOutput(name.c_str(), found, handle, device);
}

int writeAll(HostHandle handle, const std::string& bytes) {
  std::uint32_t written = 0;
  const int failure = frame::hostWrite(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                       static_cast<std::uint32_t>(bytes.size()), written);
  return failure != 0 || written == bytes.size() ? failure : -1;
}

TEST(HostTest, BytesGoThroughUnchanged) {
  frame_test::ScratchFolder folder;
  const std::string name = folder.path("out.asc");
  HostHandle handle;
  bool device = true;
  ASSERT_EQ(createOutput(name, handle, device), 0);
  EXPECT_FALSE(device);
  ASSERT_EQ(writeAll(handle, kAwkwardBytes), 0);
  ASSERT_EQ(frame::hostClose(handle, frame::Direction::writing), 0);
  EXPECT_EQ(folder.read("out.asc"), kAwkwardBytes);

  bool inputDevice = true;
  ASSERT_EQ(frame::hostOpenExisting(name.c_str(), handle, inputDevice), 0);
  EXPECT_EQ(readRest(handle), kAwkwardBytes);
  EXPECT_EQ(frame::hostClose(handle, frame::Direction::reading), 0);
}

TEST(HostTest, WhatStandsUnderAnOutputsName) {
  frame_test::ScratchFolder folder;
  const std::string file = folder.write("old.asc", "old contents");
  const std::string hard = folder.path("hard.asc");
  frame_test::makeHardLink(file, hard);
  std::filesystem::create_directory(folder.path("dir.asc"));
  const struct {
    std::string name;
    int failure;
    frame::OutputKind kind;
    bool identified;
  } cases[] = {
      {folder.path("new.asc"), 0, frame::OutputKind::absent, false},
      {file, 0, frame::OutputKind::replaced, true},
      {hard, 0, frame::OutputKind::replaced, true},
      {frame_test::nullDevice(), 0, frame::OutputKind::writtenAsIs, false},  // no bytes to lose
      {folder.path("dir.asc"), 5, frame::OutputKind::absent, false},
  };
  for (const auto& c : cases) {
    frame::OutputFound found;
    EXPECT_EQ(frame::hostFindOutput(c.name.c_str(), found), c.failure) << c.name;
    if (c.failure != 0) continue;
    EXPECT_EQ(found.kind, c.kind) << c.name;
    EXPECT_EQ(found.identified, c.identified) << c.name;
  }
  // Both names of one file tell the same identity, which is that file's as the open input shows it.
  frame::OutputFound viaFile;
  frame::OutputFound viaLink;
  ASSERT_EQ(frame::hostFindOutput(file.c_str(), viaFile), 0);
  ASSERT_EQ(frame::hostFindOutput(hard.c_str(), viaLink), 0);
  HostHandle input;
  bool device = false;
  ASSERT_EQ(frame::hostOpenExisting(file.c_str(), input, device), 0);
  frame::FileIdentity opened;
  ASSERT_TRUE(frame::hostIdentify(input, opened));
  EXPECT_TRUE(frame::sameFile(viaFile.identity, opened));
  EXPECT_TRUE(frame::sameFile(viaLink.identity, opened));
  frame::OutputFound other;
  ASSERT_EQ(frame::hostFindOutput(folder.write("other.asc", "old contents").c_str(), other), 0);
  EXPECT_FALSE(frame::sameFile(other.identity, opened));
  EXPECT_EQ(frame::hostClose(input, frame::Direction::reading), 0);
  // Looking changes nothing.
  EXPECT_EQ(folder.read("old.asc"), "old contents");
  EXPECT_TRUE(std::filesystem::is_directory(folder.path("dir.asc")));
}

TEST(HostTest, AnOldOutputIsReplacedAndWhatItLedToKept) {
  // A hard link, and where the host makes one a symbolic link, to another file: the name
  // becomes a new file, and the other file keeps its bytes.
  frame_test::ScratchFolder folder;
  const std::string other = folder.write("other", "the other file");
  frame_test::makeHardLink(other, folder.path("hard.asc"));
  std::string names[] = {"plain.asc", "hard.asc", "symbolic.asc", "dangling.asc"};
  folder.write("plain.asc", std::string(5000, 'o'));
  const bool symbolic = frame_test::makeSymbolicLink("other", folder.path("symbolic.asc")) &&
                        frame_test::makeSymbolicLink("gone", folder.path("dangling.asc"));
  for (const std::string& name : names) {
    if (!symbolic && (name == "symbolic.asc" || name == "dangling.asc")) continue;
    HostHandle handle;
    bool device = true;
    ASSERT_EQ(createOutput(folder.path(name), handle, device), 0) << name;
    EXPECT_FALSE(device) << name;
    EXPECT_EQ(writeAll(handle, "new"), 0) << name;
    EXPECT_EQ(frame::hostClose(handle, frame::Direction::writing), 0) << name;
    EXPECT_EQ(folder.read(name), "new") << name;
    EXPECT_EQ(folder.read("other"), "the other file") << name;
    EXPECT_FALSE(std::filesystem::is_symlink(folder.path(name))) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path("gone")));
}

TEST(HostTest, ADeviceIsWrittenAsItIs) {
  HostHandle handle;
  bool device = false;
  ASSERT_EQ(createOutput(frame_test::nullDevice(), handle, device), 0);
  EXPECT_TRUE(device);
  EXPECT_EQ(writeAll(handle, kAwkwardBytes), 0);
  EXPECT_EQ(frame::hostClose(handle, frame::Direction::writing), 0);
}

TEST(HostTest, ANameThatAppearsAfterTheLookIsNeverWritten) {
  // Another program puts a file under the output's name between the look and the create:
  // the create refuses it (DOS's "file exists"), and it keeps its bytes.
  frame_test::ScratchFolder folder;
  const std::string name = folder.path("out.asc");
  frame::OutputFound found;
  ASSERT_EQ(frame::hostFindOutput(name.c_str(), found), 0);
  ASSERT_EQ(found.kind, frame::OutputKind::absent);
  folder.write("out.asc", "another program's");
  HostHandle handle;
  bool device = false;
  EXPECT_EQ(frame::hostCreateOutput(name.c_str(), found, handle, device), 80);
  EXPECT_FALSE(frame::isOpen(handle));
  EXPECT_EQ(folder.read("out.asc"), "another program's");
}

TEST(HostTest, OutputsThatAreRefused) {
  frame_test::ScratchFolder folder;
  const std::string directory = folder.path("dir.asc");
  std::filesystem::create_directory(directory);
  folder.write("dir.asc/inside", "kept");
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
    EXPECT_EQ(createOutput(c.name, handle, device), c.failure) << c.name;
    EXPECT_FALSE(frame::isOpen(handle));
  }
  EXPECT_EQ(folder.read("dir.asc/inside"), "kept");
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
