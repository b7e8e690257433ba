// The DOS host's Ctrl-Break rule: the flag goes to the shared break once, at the end of a console write.
#include "host_dos_break.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(HostDosBreakTest, DeliversCtrlBreakOnceAtTheEndOfAConsoleWrite) {
  // R: the interrupt raises the flag; W: a console write ends. The letters give the writes that deliver it.
  struct Case {
    std::string_view events;
    std::string_view deliveredAt;
  };
  const Case cases[] = {
      {"WWW", "---"},
      {"WRW", "-d"},     // the write after the break delivers it
      {"RRRW", "d"},     // many breaks during a conversion are one
      {"RWRWW", "d--"},  // a break after the first is never delivered again
  };
  for (const Case& c : cases) {
    std::uint8_t raised = 0;
    bool delivered = false;
    std::string got;
    for (const char e : c.events) {
      if (e == 'R') raised = 1;
      if (e == 'W') got += frame::breakToDeliver(raised, delivered) ? 'd' : '-';
    }
    EXPECT_EQ(got, c.deliveredAt) << c.events;
  }
}

}  // namespace
