// The DOS test builds' points (cmake/dos.cmake, DBCONV_DOS_BREAK_AT): where a
// test build raises itself what DOSBox cannot give a program, a Ctrl-Break
// from the keyboard, DOS's own Ctrl-C and end, and a drive that is not ready.
// In every other build no point is set, and these do nothing.
#pragma once

#include <cstdint>

namespace frame {

// Before a file read: the conversion point raises Ctrl-Break at the first one.
void dosTestPointBeforeRead();

// Before a file write, at the first one: ctrl-c raises DOS's own Ctrl-C;
// dos-exit has DOS end the program behind its back, every vector still hooked;
// device-error calls the device-error handler as DOS does for a drive that is
// not ready, and gives true: the write then fails as DOS fails such a call.
bool dosTestPointBeforeWrite();

// As a display write of `size` bytes starts: the byte before which the banner
// point raises Ctrl-Break (halfway through the second write), or `size`.
std::uint32_t dosTestPointBreakByte(std::uint32_t size);

// Raises Ctrl-Break, as the keyboard interrupt does (int 1Bh).
void dosTestRaiseCtrlBreak();

}  // namespace frame
