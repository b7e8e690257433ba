// The DOS host's Ctrl-Break rule, apart from the interrupt handler that raises
// its flag: when a console write delivers the flag to the shared break. No DOS
// call in it, so that it is tested on Linux too.
#pragma once

#include <cstdint>

namespace frame {

// At the end of a console write: whether the Ctrl-Break flag, `raised` by the
// interrupt handler any number of times, must go to the shared break now.
// Only the first time: the shared break takes a second break for DOS's own,
// which ends at once, and Ctrl-Break must never end a conversion early.
bool breakToDeliver(std::uint8_t raised, bool& delivered);

}  // namespace frame
