// The console keeps its own idea of the cursor, so that wrapping and
// scrolling follow the DOS screen rules rather than a terminal's deferred-wrap
// habits: a character in the last column moves the cursor to the next row.
// The host only draws: clear, place, and characters with CR LF. A line shows a
// name as typed, so a character that the display would act on rather than draw
// (a control byte, C1's sequences) is shown as '?', and so is a byte it cannot read.
#include "console.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "format.h"
#include "host.h"
#include "sequential_file.h"

namespace frame {
namespace {

constexpr int kBreakStatus = 255;

struct ConsoleState {
  bool display = false;  // false: plain lines on the standard error stream
  int columns = 0;
  int rows = 0;
  int column = 1;
  int row = 1;
};

ConsoleState console;
// A break noted for the next console write. Set from the host's break handler (Linux:
// a signal handler; Windows: the console's own thread; DOS: the end of a console
// write, which delivers Ctrl-Break's flag) while the program reads it.
std::atomic<bool> breakNoted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a break may come in the middle of any access");

// A first break waits for the next console write; a second one before that is
// taken as the operating system's own break and ends the program at once.
void onBreak() {
  if (breakNoted.load()) endOnBreak();
  breakNoted.store(true);
}

// Collects console bytes so that each console write reaches the display in few writes.
struct Output {
  char bytes[512];
  std::uint32_t size = 0;
};

void send(Output& out) {
  // The display is no file of the program's: an error here is not a failure.
  if (console.display) {
    hostWriteDisplay(out.bytes, out.size);
  } else {
    hostWritePlain(out.bytes, out.size);
  }
  out.size = 0;
}

void put(Output& out, char c) {
  if (out.size == sizeof out.bytes) send(out);
  out.bytes[out.size++] = c;
}

void newRow(Output& out) {
  put(out, static_cast<char>(kCarriageReturn));
  put(out, static_cast<char>(kLineFeed));
  console.column = 1;
  if (console.row < console.rows) ++console.row;
}

// Each character as the host measures it: drawn in its columns, after a move to the next
// row when the row has too few left for them, or shown as kShownInPlace in one column.
void showText(Output& out, std::string_view text) {
  std::uint32_t at = 0;
  while (at < text.size()) {
    const std::uint32_t left = static_cast<std::uint32_t>(text.size()) - at;
    DisplayedCharacter c = hostMeasureCharacter(text.data() + at, left);
    if (c.size == 0 || c.size > left) c = DisplayedCharacter{.size = 1, .drawn = false};
    // A character wider than the whole row would fit no row.
    const bool drawn = c.drawn && c.columns >= 0 && (!console.display || c.columns <= console.columns);
    const int columns = drawn ? c.columns : 1;
    // The move past the last column waits for the next character that takes a column, so
    // that a character in the last column and the marks that combine with it stay on their row.
    if (console.display && columns > 0 && console.column + columns - 1 > console.columns) newRow(out);
    if (drawn) {
      for (std::uint32_t i = 0; i < c.size; ++i) put(out, text[at + i]);
    } else {
      put(out, static_cast<char>(kShownInPlace));
    }
    if (console.display) console.column += columns;
    at += c.size;
  }
}

void showPieces(Output& out, LinePieces pieces) {
  for (const std::string_view text : pieces) showText(out, text);
  if (console.display) {
    if (console.column > console.columns) newRow(out);
    newRow(out);
  } else {
    put(out, static_cast<char>(kLineFeed));
  }
}

void actOnBreak() {
  if (!breakNoted.load()) return;
  hostDiscardTypedKeys();
  Output out;
  showPieces(out, {"^C"});
  send(out);
  hostExit(kBreakStatus);
}

}  // namespace

void prepareConsole() {
  console = ConsoleState{};
  console.display = hostOpenDisplay(console.columns, console.rows);
  hostArmBreak(onBreak);
}

void clearScreen() {
  if (!console.display) return;
  hostClearDisplay();
  console.column = 1;
  console.row = 1;
}

void moveCursor(int column, int row) {
  if (!console.display) return;
  if (column < 1 || column > console.columns || row < 1 || row > console.rows) return;
  hostPlaceCursor(column, row);
  console.column = column;
  console.row = row;
}

void writeLine(std::string_view first, std::string_view second, std::string_view third) {
  writeLine({first, second, third});
}

void writeLine(LinePieces pieces) {
  writeLeadingLine(pieces);
  actOnBreak();
}

void writeLeadingLine(LinePieces pieces) {
  Output out;
  showPieces(out, pieces);
  send(out);
}

void endOnBreak() {
  pushAllWriteBehind();
  hostExit(kBreakStatus);
}

}  // namespace frame
