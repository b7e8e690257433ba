// The same-file rules on crafted identities, as the hosts would report them for
// links, hard links, stacked mounts, DOS and two distinct files, with the first
// bytes read from each; and on what this host reports and reads of real ones.
#include "file_identity.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "host.h"
#include "test_support.h"

namespace {

TEST(FileIdentityTest, SameFileRule) {
  // An input as a host reports it; each case changes the output's copy of it.
  const frame::FileIdentity input{.volume = 65024,
                                  .index = 10963478,
                                  .size = 4096,
                                  .modifiedSeconds = 1797936065,
                                  .modifiedNanoseconds = 384147804,
                                  .regular = true};
  const struct {
    const char* what;
    void (*change)(frame::FileIdentity& output);
    bool same;
  } cases[] = {
      {"the very file", [](frame::FileIdentity&) {}, true},
      {"the same index on the same volume, whatever else differs (a FIFO, a file being written)",
       [](frame::FileIdentity& o) {
         o.size = 0;
         o.modifiedSeconds = 0;
         o.modifiedNanoseconds = 0;
         o.regular = false;
       },
       true},
      {"a stacked mount: another volume, all else the same", [](frame::FileIdentity& o) { o.volume = 41; }, true},
      {"another file of the same size and time", [](frame::FileIdentity& o) { o.index += 1; }, false},
      {"another file on another volume, same size and time",
       [](frame::FileIdentity& o) {
         o.volume = 41;
         o.index = 7;
       },
       false},
      {"another volume, another size",
       [](frame::FileIdentity& o) {
         o.volume = 41;
         o.size += 1;
       },
       false},
      {"another volume, a second later",
       [](frame::FileIdentity& o) {
         o.volume = 41;
         o.modifiedSeconds += 1;
       },
       false},
      {"another volume, a nanosecond later",
       [](frame::FileIdentity& o) {
         o.volume = 41;
         o.modifiedNanoseconds += 1;
       },
       false},
      {"another volume, and the output is no regular file",
       [](frame::FileIdentity& o) {
         o.volume = 41;
         o.regular = false;
       },
       false},
      {"a host that numbers no files, all else the same", [](frame::FileIdentity& o) { o.numbered = false; }, false},
  };
  for (const auto& c : cases) {
    frame::FileIdentity output = input;
    c.change(output);
    EXPECT_EQ(frame::sameFile(input, output), c.same) << c.what;
    EXPECT_EQ(frame::sameFile(output, input), c.same) << c.what << ", the other way round";
  }
}

TEST(FileIdentityTest, SameContentRule) {
  // An input and an output that sameFile tells apart (an overlay that numbers its
  // files anew shows one file under another index and volume), with their first
  // bytes as read: by default 4096 bytes each, of the same time and first bytes.
  constexpr int kNone = -1;
  const struct {
    const char* what;
    std::uint64_t inputSize = 4096;
    std::uint64_t outputSize = 4096;
    std::int64_t secondsLater = 0;
    std::uint32_t nanosecondsLater = 0;
    bool outputRegular = true;
    int changedByte = kNone;     // of the output's start
    int outputShortBy = 0;       // bytes fewer read of the output's start than it has
    std::uint32_t compared = frame::kComparedStart;
    bool numbered = true;
    bool same;
  } cases[] = {
      {.what = "the same size, time and first 512 bytes", .same = true},
      {.what = "the first byte differs", .changedByte = 0, .same = false},
      {.what = "the 512th byte differs", .changedByte = 511, .same = false},
      {.what = "only the 513th byte differs, which is not compared", .changedByte = 512, .same = true},
      {.what = "the output's start was read short", .outputShortBy = 1, .same = false},
      {.what = "one byte more in the output", .outputSize = 4097, .same = false},
      {.what = "a second later", .secondsLater = 1, .same = false},
      {.what = "a nanosecond later", .nanosecondsLater = 1, .same = false},
      {.what = "the output is no regular file", .outputRegular = false, .same = false},
      {.what = "both shorter than 512 bytes and alike", .inputSize = 100, .outputSize = 100, .same = true},
      {.what = "both shorter, the last byte differs", .inputSize = 100, .outputSize = 100, .changedByte = 99,
       .same = false},
      {.what = "both empty: nothing to lose, and an output just made is empty", .inputSize = 0, .outputSize = 0,
       .same = false},
      {.what = "a build of small buffers compares fewer bytes", .changedByte = 64, .compared = 64, .same = true},
      {.what = "a build of small buffers, a byte among them differs", .changedByte = 63, .compared = 64,
       .same = false},
      {.what = "DOS, which numbers no files", .numbered = false, .same = true},
      {.what = "DOS, a byte differs", .changedByte = 7, .numbered = false, .same = false},
  };
  constexpr std::uint32_t kRoom = 600;  // each start as read, beyond what is compared
  std::uint8_t bytes[kRoom];
  for (std::uint32_t i = 0; i < kRoom; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  for (const auto& c : cases) {
    const frame::FileIdentity input{.volume = 46,
                                    .index = 9223372036854775811u,
                                    .size = c.inputSize,
                                    .modifiedSeconds = 1797936065,
                                    .modifiedNanoseconds = 384147804,
                                    .regular = true,
                                    .numbered = c.numbered};
    frame::FileIdentity output = input;
    output.volume = 44;
    output.index = 3;
    output.size = c.outputSize;
    output.modifiedSeconds += c.secondsLater;
    output.modifiedNanoseconds += c.nanosecondsLater;
    output.regular = c.outputRegular;
    std::uint8_t start[kRoom];
    std::memcpy(start, bytes, kRoom);
    if (c.changedByte != kNone) start[c.changedByte] ^= 1;
    const auto readOf = [&](std::uint64_t size) {
      return static_cast<std::uint32_t>(size < c.compared ? size : c.compared);
    };
    const frame::FileStart inputStart{bytes, readOf(c.inputSize)};
    const frame::FileStart outputStart{start, readOf(c.outputSize) - c.outputShortBy};
    EXPECT_FALSE(frame::sameFile(input, output)) << c.what;
    EXPECT_EQ(frame::sameContent(input, inputStart, output, outputStart, c.compared), c.same) << c.what;
    EXPECT_EQ(frame::sameContent(output, outputStart, input, inputStart, c.compared), c.same)
        << c.what << ", the other way round";
    // Where the facts alone rule the files out, their bytes need not be read.
    EXPECT_TRUE(!c.same || frame::couldBeOneFile(input, output)) << c.what;
  }
}

TEST(FileIdentityTest, HostTellsFilesByIdentityNotByName) {
  frame_test::ScratchFolder folder;
  const std::string input = folder.write("t.dbf", "table");
  const std::string other = folder.write("other.asc", "other");  // the same size, and likely the same time
  const std::string link = folder.path("t.asc");
  frame_test::makeHardLink(input, link);
  frame::HostHandle in;
  bool device = false;
  ASSERT_EQ(frame::hostOpenExisting(input.c_str(), in, device), 0);
  frame::FileIdentity inIdentity;
  ASSERT_TRUE(frame::hostIdentify(in, inIdentity));
  EXPECT_TRUE(inIdentity.regular);
  EXPECT_EQ(inIdentity.size, 5u);
  const struct {
    std::string name;
    bool same;
  } cases[] = {{input, true}, {link, true}, {other, false}, {frame_test::nullDevice(), false}};
  for (const auto& c : cases) {
    frame::HostHandle out;
    ASSERT_EQ(frame::hostOpenForWriting(c.name.c_str(), out, device), 0) << c.name;
    frame::FileIdentity outIdentity;
    // A device may have no identity to tell; it is never the input either way.
    const bool identified = frame::hostIdentify(out, outIdentity);
    EXPECT_EQ(identified && frame::sameFile(inIdentity, outIdentity), c.same) << c.name;
    EXPECT_EQ(frame::hostClose(out, frame::Direction::writing), 0);
  }
  EXPECT_EQ(frame::hostClose(in, frame::Direction::reading), 0);
  EXPECT_EQ(folder.read("t.dbf"), "table");
}

TEST(FileIdentityTest, HostReadsStartsWithoutMovingOrChangingAFile) {
  frame_test::ScratchFolder folder;
  const std::string table = folder.write("t.dbf", "0123456789");
  frame::HostHandle in;
  bool device = false;
  ASSERT_EQ(frame::hostOpenExisting(table.c_str(), in, device), 0);
  std::uint8_t byte = 0;
  std::uint32_t got = 0;
  ASSERT_EQ(frame::hostRead(in, &byte, 1, got), 0);
  std::uint8_t start[frame::kComparedStart] = {};
  ASSERT_TRUE(frame::hostReadStart(in, start, sizeof start, got));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(start), got), "0123456789");
  // The input goes on where it was.
  ASSERT_EQ(frame::hostRead(in, &byte, 1, got), 0);
  EXPECT_EQ(byte, '1');

  // An output open for writing alone is read through its name, and stays as it was.
  const std::string output = folder.write("t.asc", "0123456789");
  frame::HostHandle out;
  ASSERT_EQ(frame::hostOpenForWriting(output.c_str(), out, device), 0);
  std::uint8_t outStart[frame::kComparedStart] = {};
  ASSERT_TRUE(frame::hostReadOutputStart(out, outStart, 4, got, output.c_str()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(outStart), got), "0123");
  std::uint32_t written = 0;
  ASSERT_EQ(frame::hostWrite(out, reinterpret_cast<const std::uint8_t*>("AB"), 2, written), 0);
  EXPECT_EQ(frame::hostClose(out, frame::Direction::writing), 0);
  EXPECT_EQ(folder.read("t.asc"), "AB23456789");
  EXPECT_EQ(frame::hostClose(in, frame::Direction::reading), 0);
  EXPECT_EQ(folder.read("t.dbf"), "0123456789");
}

}  // namespace
