// The DOS host's screen arithmetic, apart from the BIOS calls that draw: the
// text modes, the colours, the screen size from the BIOS data area and the
// cursor's moves for the console's bytes. No BIOS call in it, so that it is
// tested on Linux too.
#pragma once

#include <cstdint>

#include "host.h"

namespace frame {

// The BIOS screen as the host keeps it: size, colours and the cursor (0-based).
struct DosScreen {
  int columns = kDefaultDisplayColumns;
  int rows = kDefaultDisplayRows;
  int column = 0;
  int row = 0;
  std::uint8_t colours = 0x07;  // light grey on black
};

// Whether the video mode (int 10h AH=0Fh) is a text mode; any other is left for mode 3.
bool isTextMode(std::uint8_t mode);

// The colours of a cell's attribute byte, with the blink bit cleared, so that
// the program's text never blinks (on an EGA or VGA the bit may mean it).
std::uint8_t steadyColours(std::uint8_t attribute);

// Sets the screen's size from the BIOS data area: the column count (40:4Ah)
// and the last row's number (40:84h), which a CGA or MDA BIOS leaves at 0.
void sizeScreen(DosScreen& screen, std::uint16_t columns, std::uint8_t lastRow);

// What the BIOS must do for the cursor after a byte of the console's text.
enum class CursorStep {
  stay,          // a character in the last column: the console's line end follows
  place,         // put the hardware cursor at the new place
  scrollPlace,   // scroll the screen up one row, then place it on the last row
};

// Moves the cursor for `byte` at the cursor: CR to column 0, LF one row down
// (below the last row the screen scrolls), any other byte, drawn there, one
// column right. The console wraps by itself, so this never wraps.
CursorStep stepCursor(DosScreen& screen, std::uint8_t byte);

}  // namespace frame
