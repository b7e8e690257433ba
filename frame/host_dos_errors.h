// The DOS host's error table: the failure number of a failed int 21h call,
// from the error code DOS returns and the critical error, if any, that the
// device-error handler answered with "fail" during the call. No DOS call in
// it, so that it is tested on Linux too.
#pragma once

#include <cstdint>

namespace frame {

// The device-error handler saw no critical error during the call.
inline constexpr int kNoCriticalError = -1;

// DOS's "fail on INT 24h": the code of a call whose device error the handler
// answered "fail", which does not say which error that was.
inline constexpr std::uint16_t kDosFailOnCriticalError = 83;

// Failure number (1 to 255) for the DOS error code `error` (AX after the call
// with the carry set) and the critical error code `criticalError` (0 to 12, or
// kNoCriticalError) that the handler met during that call.
int failureForDosError(std::uint16_t error, int criticalError);

}  // namespace frame
