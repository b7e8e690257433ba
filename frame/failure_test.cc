#include "failure.h"

#include <cerrno>
#include <regex>

#include <gtest/gtest.h>

#include "byte_reader.h"
#include "test_support.h"

namespace {

TEST(FailureTest, ErrnoTable) {
  using frame::Direction;
  const struct {
    int err;
    Direction direction;
    int number;
  } cases[] = {
      {ENOENT, Direction::other, 2},         {ENOTDIR, Direction::other, 3},     {ENAMETOOLONG, Direction::other, 3},
      {ELOOP, Direction::other, 3},          {EMFILE, Direction::other, 4},      {ENFILE, Direction::other, 4},
      {EACCES, Direction::other, 5},         {EPERM, Direction::other, 5},       {EISDIR, Direction::other, 5},
      {ETXTBSY, Direction::other, 5},        {EBADF, Direction::reading, 6},     {ENOSPC, Direction::writing, 101},
      {EDQUOT, Direction::writing, 101},     {EFBIG, Direction::writing, 101},   {EROFS, Direction::other, 150},
      {ENXIO, Direction::other, 152},        {ENODEV, Direction::other, 152},    {ENOMEDIUM, Direction::other, 152},
      {ESPIPE, Direction::other, 156},       {EIO, Direction::writing, 160},     {EIO, Direction::reading, 161},
      {EIO, Direction::other, 162},          {EINVAL, Direction::reading, 162},  {ENOMEM, Direction::writing, 162},
  };
  for (const auto& c : cases) EXPECT_EQ(frame::failureForErrno(c.err, c.direction), c.number) << "errno " << c.err;
}

TEST(FailureTest, MessageHasThreeDigitsAndFourHexDigits) {
  const struct {
    int number;
    std::uint16_t location;
    const char* text;
  } cases[] = {{5, 0x1F00, "Runtime error 005 at 0000:1F00.\r\n"},
               {101, 0xABCD, "Runtime error 101 at 0000:ABCD.\r\n"},
               {162, 0x000A, "Runtime error 162 at 0000:000A.\r\n"}};
  for (const auto& c : cases) {
    char out[40];
    const std::uint32_t length = frame::formatFailureMessage(c.number, c.location, out);
    EXPECT_EQ(std::string(out, length), c.text);
  }
}

TEST(FailureTest, StopWritesTheMessageAndExitsWithTheNumber) {
  const auto result = frame_test::runInChild([] { frame::stopWithFailure(3, 0); });
  EXPECT_EQ(result.status, 3);
  EXPECT_TRUE(std::regex_match(result.out, std::regex("Runtime error 003 at 0000:[0-9A-F]{4}\\.\r\n")));
}

// Two calls of the same service from two places in the program.
std::string failFromFirstSite() {
  return frame_test::runInChild([] {
           frame::ByteReader reader;
           (void)frame::readByte(reader);
         }).out;
}

std::string failFromSecondSite() {
  return frame_test::runInChild([] {
           frame::ByteReader reader;
           (void)frame::atEnd(reader);
           (void)frame::readByte(reader);
         }).out;
}

TEST(FailureTest, EachCallSiteHasItsOwnStableLocation) {
  const std::string first = failFromFirstSite();
  const std::string second = failFromSecondSite();
  ASSERT_EQ(first.size(), 33u);
  ASSERT_EQ(second.size(), 33u);
  EXPECT_NE(first, second);
  EXPECT_EQ(failFromFirstSite(), first);
}

}  // namespace
