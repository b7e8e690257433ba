// The Windows host's files and standard streams, on real files in a scratch folder.
#include <windows.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "host.h"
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

TEST(HostWindowsTest, OpeningAnInput) {
  frame_test::ScratchFolder folder;
  folder.write("table.dbf", "x");
  CreateDirectoryA(folder.path("dir.dbf").c_str(), nullptr);
  const struct {
    std::string name;
    int failure;
    bool device;
  } cases[] = {
      {folder.path("table.dbf"), 0, false},
      {folder.path("TABLE.DBF"), 0, false},  // the file system ignores letter case
      {folder.path("gone.dbf"), 2, false},
      {folder.path("nodir\\gone.dbf"), 3, false},
      {folder.path("dir.dbf"), 5, false},    // a directory is no input
      {"NUL", 0, true},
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

TEST(HostWindowsTest, BytesGoThroughUnchanged) {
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

TEST(HostWindowsTest, AnOutputIsEmptiedOnlyByTruncate) {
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

TEST(HostWindowsTest, OutputsThatAreRefused) {
  frame_test::ScratchFolder folder;
  const std::string readOnly = folder.write("ro.asc", "keep");
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  const std::string directory = folder.path("dir.asc");
  CreateDirectoryA(directory.c_str(), nullptr);
  for (const std::string& name : {readOnly, directory, folder.path("nodir\\x.asc")}) {
    HostHandle handle;
    bool device = false;
    const int failure = frame::hostOpenForWriting(name.c_str(), handle, device);
    EXPECT_EQ(failure, name == folder.root + "\\nodir\\x.asc" ? 3 : 5) << name;
    EXPECT_FALSE(frame::isOpen(handle));
  }
  EXPECT_EQ(folder.read("ro.asc"), "keep");
}

TEST(HostWindowsTest, SeeksTakeTheWholeUnsignedOffset) {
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

TEST(HostWindowsTest, APipeReadsToItsEndAndCannotSeek) {
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  ASSERT_TRUE(CreatePipe(&reading, &writing, nullptr, 0));
  DWORD written = 0;
  WriteFile(writing, "abc", 3, &written, nullptr);
  CloseHandle(writing);
  const HostHandle pipe{reinterpret_cast<std::intptr_t>(reading)};
  EXPECT_EQ(frame::hostSeek(pipe, 0), 156);  // DOS's seek error
  EXPECT_EQ(readRest(pipe), "abc");
  std::uint8_t byte = 0;
  std::uint32_t got = 1;
  EXPECT_EQ(frame::hostRead(pipe, &byte, 1, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(frame::hostClose(pipe, frame::Direction::reading), 0);
}

// Runs `body` with the standard stream `which` replaced by `handle`.
template <typename Body>
void withStandardHandle(DWORD which, HANDLE handle, Body body) {
  const HANDLE saved = GetStdHandle(which);
  SetStdHandle(which, handle);
  body();
  SetStdHandle(which, saved);
}

// What a standard stream, replaced by a file, holds after `write` has written `bytes` to it.
template <typename Write>
std::string writtenTo(DWORD which, const std::string& bytes, Write write) {
  frame_test::ScratchFolder folder;
  HANDLE file = CreateFileA(folder.path("stream").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0,
                            nullptr);
  withStandardHandle(which, file, [&] { write(bytes.data(), static_cast<std::uint32_t>(bytes.size())); });
  CloseHandle(file);
  return folder.read("stream");
}

TEST(HostWindowsTest, FailureLineIsBinary) {
  EXPECT_EQ(writtenTo(STD_OUTPUT_HANDLE, kAwkwardBytes, frame::hostWriteFailureLine), kAwkwardBytes);
}

// The console ends its plain lines with LF; on standard error each becomes CR LF, and every other byte
// stays as it is, also where the line ends fill the host's own buffer.
TEST(HostWindowsTest, PlainLinesEndWithCrLf) {
  const struct {
    std::string given;
    std::string written;
  } cases[] = {
      {"A DBF compatible text file of type sdf has been written to parts.ASC\n",
       "A DBF compatible text file of type sdf has been written to parts.ASC\r\n"},
      {kAwkwardBytes, std::string("a\r\r\nb\x1a\x00\r\n\r", 10)},
      {std::string(600, '\n'), [] {
         std::string lines;
         for (int i = 0; i < 600; ++i) lines += "\r\n";
         return lines;
       }()},
      {std::string(511, 'x') + "\n" + std::string(700, 'y') + "\n",
       std::string(511, 'x') + "\r\n" + std::string(700, 'y') + "\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(writtenTo(STD_ERROR_HANDLE, c.given, frame::hostWritePlain), c.written) << c.given.size();
  }
}

TEST(HostWindowsTest, ClosedStandardStreamsAreOpenedOnNul) {
  HANDLE file = CreateFileA("NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  CloseHandle(file);  // a value that names nothing any more
  for (const HANDLE gone : {HANDLE(nullptr), INVALID_HANDLE_VALUE, file}) {
    withStandardHandle(STD_INPUT_HANDLE, gone, [] {
      frame::hostPrepareProcess();
      const HANDLE now = GetStdHandle(STD_INPUT_HANDLE);
      EXPECT_EQ(GetFileType(now), static_cast<DWORD>(FILE_TYPE_CHAR));
    });
  }
}

}  // namespace
