// The DOS screen arithmetic: modes, colours, the size from the BIOS data
// area, and the cursor's moves, including the scroll below the last row.
#include "host_dos_screen.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(HostDosScreenTest, LeavesOnlyGraphicsModes) {
  for (const std::uint8_t mode : {0, 1, 2, 3, 7}) EXPECT_TRUE(frame::isTextMode(mode)) << int(mode);
  for (const std::uint8_t mode : {4, 5, 6, 0x0D, 0x12, 0x13, 0x6A}) EXPECT_FALSE(frame::isTextMode(mode)) << int(mode);
}

TEST(HostDosScreenTest, ClearsOnlyTheBlinkBit) {
  EXPECT_EQ(frame::steadyColours(0x9E), 0x1E);  // blinking yellow on blue
  EXPECT_EQ(frame::steadyColours(0x1E), 0x1E);
  EXPECT_EQ(frame::steadyColours(0xFF), 0x7F);
  EXPECT_EQ(frame::steadyColours(0x00), 0x00);
}

TEST(HostDosScreenTest, TakesItsSizeFromTheBiosDataArea) {
  struct Case {
    std::uint16_t columns;
    std::uint8_t lastRow;
    int wantColumns;
    int wantRows;
  };
  const Case cases[] = {
      {80, 24, 80, 25}, {80, 42, 80, 43}, {80, 49, 80, 50}, {40, 24, 40, 25},
      {132, 24, 132, 25}, {80, 0, 80, 25},  // a CGA or MDA BIOS keeps no row count
      {0, 24, 80, 25}, {300, 24, 80, 25},
  };
  for (const Case& c : cases) {
    frame::DosScreen screen;
    frame::sizeScreen(screen, c.columns, c.lastRow);
    EXPECT_EQ(screen.columns, c.wantColumns) << c.columns << " " << int(c.lastRow);
    EXPECT_EQ(screen.rows, c.wantRows) << c.columns << " " << int(c.lastRow);
  }
}

// Runs `text` through the cursor from (column, row) on a 10 x 3 screen; gives
// the steps as letters (p place, s stay, S scroll and place) and the end.
struct Walk {
  std::string steps;
  int column;
  int row;
};

Walk walk(int column, int row, std::string_view text) {
  frame::DosScreen screen;
  screen.columns = 10;
  screen.rows = 3;
  screen.column = column;
  screen.row = row;
  Walk result{"", 0, 0};
  for (const char c : text) {
    switch (frame::stepCursor(screen, static_cast<std::uint8_t>(c))) {
      case frame::CursorStep::place: result.steps += 'p'; break;
      case frame::CursorStep::stay: result.steps += 's'; break;
      case frame::CursorStep::scrollPlace: result.steps += 'S'; break;
    }
  }
  result.column = screen.column;
  result.row = screen.row;
  return result;
}

TEST(HostDosScreenTest, MovesTheCursorAsTheConsoleAsks) {
  struct Case {
    int column;
    int row;
    std::string_view text;
    std::string_view steps;
    int endColumn;
    int endRow;
  };
  const Case cases[] = {
      {0, 0, "ab", "pp", 2, 0},
      {0, 0, "ab\r\n", "pppp", 0, 1},
      {7, 1, "abc", "pps", 9, 1},          // the last column holds the cursor there
      {7, 1, "abc\r\n", "ppspp", 0, 2},    // then the console's line end
      {3, 2, "\r\n", "pS", 0, 2},          // below the last row: one scroll, still the last row
      {0, 2, "x\r\n\r\n", "ppSpS", 0, 2},  // every further line end scrolls again
      {4, 0, "\r", "p", 0, 0},
  };
  for (const Case& c : cases) {
    const Walk got = walk(c.column, c.row, c.text);
    EXPECT_EQ(got.steps, c.steps) << c.text;
    EXPECT_EQ(got.column, c.endColumn) << c.text;
    EXPECT_EQ(got.row, c.endRow) << c.text;
  }
}

}  // namespace
