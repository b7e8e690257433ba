// The DOS command tail's words: separators 0 to 32, bytes 128 to 255 inside
// words, the 127-byte limit, and argv's shape for main.
#include "host_dos_command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> wordsOf(const std::string& tail, std::uint32_t length) {
  frame::CommandWords words;
  frame::splitCommandTail(reinterpret_cast<const std::uint8_t*>(tail.data()), length, words);
  EXPECT_STREQ(words.argv[0], "");
  EXPECT_EQ(words.argv[words.argc], nullptr);
  std::vector<std::string> found;
  for (int i = 1; i < words.argc; ++i) found.emplace_back(words.argv[i]);
  return found;
}

std::vector<std::string> wordsOf(const std::string& tail) {
  return wordsOf(tail, static_cast<std::uint32_t>(tail.size()));
}

TEST(HostDosCommandTailTest, CutsWordsByTheBaseNameRule) {
  struct Case {
    std::string tail;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {" ", {}},
      {" ORDERS", {"ORDERS"}},  // DOS keeps the blank after the program's name
      {" orders extra words", {"orders", "extra", "words"}},
      {"\tA\x01" "B\x1F" "C \x7F", {"A", "B", "C", "\x7F"}},
      {std::string(" \"MY\0FILE\" ", 11), {"\"MY", "FILE\""}},  // quotes mean nothing
      {" C:\\DATA\\ORDERS.DBF", {"C:\\DATA\\ORDERS.DBF"}},
      {" \x80\xE9t\xFF", {"\x80\xE9t\xFF"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wordsOf(c.tail), c.words) << c.tail;
}

TEST(HostDosCommandTailTest, StopsAtTheLengthAndAt127Bytes) {
  EXPECT_EQ(wordsOf(" ORDERS\r junk", 7), (std::vector<std::string>{"ORDERS"}));
  // 64 one-letter words fill 127 bytes: the most argv must hold.
  std::string most;
  for (int i = 0; i < 64; ++i) most += i == 0 ? "a" : " a";
  ASSERT_EQ(most.size(), frame::kCommandTailCapacity);
  EXPECT_EQ(wordsOf(most).size(), 64u);
  // A length byte above 127 (a damaged tail) reads no further than 127 bytes.
  const std::string longTail = std::string(127, 'x') + " tail";
  const std::vector<std::string> cut = wordsOf(longTail, 200);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0], std::string(127, 'x'));
}

}  // namespace
