#include "base_name.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::string baseOf(std::vector<std::string> args) {
  std::vector<char*> argv = {const_cast<char*>("prog")};
  for (auto& a : args) argv.push_back(a.data());
  return std::string(frame::baseNameOf(static_cast<int>(argv.size()), argv.data()));
}

TEST(BaseNameTest, FirstWordOfTheJoinedArguments) {
  const struct {
    std::vector<std::string> args;
    std::string base;
  } cases[] = {
      {{}, ""},
      {{""}, ""},
      {{" \t\x1f ", "  "}, ""},
      {{"orders"}, "orders"},
      {{"orders", "more"}, "orders"},
      {{"  orders\tmore"}, "orders"},
      {{"", "", "x"}, "x"},
      {{"ORDERS.DBF"}, "ORDERS.DBF"},
      {{"\"quoted name\""}, "\"quoted"},
      {{"c:\\data\\orders"}, "c:\\data\\orders"},
      {{"--help"}, "--help"},
      {{"\x80\xff\x7f!"}, "\x80\xff\x7f!"},
      {{"a\x01" "b"}, "a"},
      {{std::string(300, 'n')}, std::string(300, 'n')},
  };
  for (const auto& c : cases) EXPECT_EQ(baseOf(c.args), c.base);
}

}  // namespace
