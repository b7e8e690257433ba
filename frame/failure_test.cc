#include "failure.h"

#include <regex>

#include <gtest/gtest.h>

#include "byte_reader.h"
#include "test_support.h"

namespace {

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
