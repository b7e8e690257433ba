// Console: the text screen of the host's display, or plain lines on the
// standard error stream when the program has none. It also carries the user
// break, which a console write acts on.
#pragma once

#include <initializer_list>
#include <string_view>

namespace frame {

// Opens the display, learns its size and arms the break. Call once, before any other console call.
void prepareConsole();

// Blanks the screen in the current colours; the cursor goes to column 1, row 1.
void clearScreen();

// Puts the cursor at the 1-based `column` and `row`; a place off the screen is ignored.
void moveCursor(int column, int row);

// Writes the pieces one after another at the cursor, each character as the display
// takes it (hostMeasureCharacter: '?' for one it would act on or cannot read), wrapping
// before a character that the row has no room for, then ends the line. Afterwards a user break noted since the last
// line ends the program with "^C" and status 255.
void writeLine(std::string_view first, std::string_view second = {}, std::string_view third = {});

// The pieces of a line, however many.
using LinePieces = std::initializer_list<std::string_view>;
void writeLine(LinePieces pieces);

// The same for a line that another follows as one report (the completion line and
// the word on what was left out): a break noted meanwhile waits for the line after it.
void writeLeadingLine(LinePieces pieces);

// Ends the program at once on a break that does not wait for a console write (a
// second break, DOS's own Ctrl-C): what was handed on to an output goes to its
// file, as after a stop, and the status is 255.
[[noreturn]] void endOnBreak();

}  // namespace frame
