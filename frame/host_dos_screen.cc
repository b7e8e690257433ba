// The screen arithmetic of the DOS host; host_dos.cc draws what it decides.
#include "host_dos_screen.h"

#include "format.h"

namespace frame {
namespace {

// Modes 0 to 3 are 40 and 80 columns of colour text; 7 is the monochrome text mode.
constexpr std::uint8_t kLastColourTextMode = 3;
constexpr std::uint8_t kMonochromeTextMode = 7;
// The BIOS's row and column numbers are bytes.
constexpr std::uint16_t kMostColumns = 255;

}  // namespace

bool isTextMode(std::uint8_t mode) { return mode <= kLastColourTextMode || mode == kMonochromeTextMode; }

std::uint8_t steadyColours(std::uint8_t attribute) { return static_cast<std::uint8_t>(attribute & ~kBlinkBit); }

void sizeScreen(DosScreen& screen, std::uint16_t columns, std::uint8_t lastRow) {
  // What the data area holds when the BIOS does not keep it.
  screen.columns = (columns == 0 || columns > kMostColumns) ? kDefaultDisplayColumns : columns;
  screen.rows = lastRow == 0 ? kDefaultDisplayRows : lastRow + 1;
}

CursorStep stepCursor(DosScreen& screen, std::uint8_t byte) {
  if (byte == kCarriageReturn) {
    screen.column = 0;
    return CursorStep::place;
  }
  if (byte == kLineFeed) {
    if (screen.row + 1 < screen.rows) {
      ++screen.row;
      return CursorStep::place;
    }
    screen.row = screen.rows - 1;
    return CursorStep::scrollPlace;
  }
  if (screen.column + 1 < screen.columns) {
    ++screen.column;
    return CursorStep::place;
  }
  return CursorStep::stay;
}

}  // namespace frame
