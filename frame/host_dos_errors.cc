// The failure numbers are DOS's own error codes, as DOS returns them. A device
// error is numbered from 150 by its critical error code (0 write-protected,
// 2 drive not ready, ... 12 general failure), which the handler records,
// since the call itself returns only "failed on the critical-error handler".
#include "host_dos_errors.h"

#include "failure.h"

namespace frame {
namespace {

// Critical errors run from 0 (write-protected) to 12 (general failure), the device errors' last.
constexpr int kLastCriticalError = kFailureGeneral - kFailureFirstDeviceError;
// DOS's extended codes 19 to 31 are the critical errors 0 to 12.
constexpr std::uint16_t kDosWriteProtect = 19;
constexpr std::uint16_t kDosGeneralFailure = 31;
static_assert(kDosGeneralFailure - kDosWriteProtect == kLastCriticalError);
// DOS's codes stay below the numbers the frame gives itself (101 and up).
constexpr std::uint16_t kDosLastOwnCode = kFailureDiskFull - 1;

}  // namespace

int failureForDosError(std::uint16_t error, int criticalError) {
  if (criticalError >= 0 && criticalError <= kLastCriticalError) return kFailureFirstDeviceError + criticalError;
  if (error >= kDosWriteProtect && error <= kDosGeneralFailure) {
    return kFailureFirstDeviceError + (error - kDosWriteProtect);
  }
  if (error == kDosFailOnCriticalError || error == 0 || error > kDosLastOwnCode) return kFailureGeneral;
  return error;
}

}  // namespace frame
