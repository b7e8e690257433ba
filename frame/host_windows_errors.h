// The Windows host's error table: what a GetLastError code means as a failure
// number. Kept apart from host_windows.cc, with no Windows header, so that it
// can be tested case by case.
#pragma once

#include <cstdint>

namespace frame {

// Failure number (1 to 255) for the Windows error code `error` of a failed file operation.
int failureForWindowsError(std::uint32_t error);

}  // namespace frame
