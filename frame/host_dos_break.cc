// The Ctrl-Break rule of host_dos_break.h; host_dos.cc raises the flag and calls the shared break.
#include "host_dos_break.h"

namespace frame {

bool breakToDeliver(std::uint8_t raised, bool& delivered) {
  if (raised == 0 || delivered) return false;
  delivered = true;
  return true;
}

}  // namespace frame
