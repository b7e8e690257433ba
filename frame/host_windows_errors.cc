// The GetLastError table. The codes 2 to 6 are DOS's own numbers; the device
// errors 19 to 31 are DOS's critical errors 0 to 12, which the failure rule
// numbers from 150; the rest fold onto the nearest DOS cause.
#include "host_windows_errors.h"

#include "failure.h"

namespace frame {
namespace {

// The Windows error codes the table names (winerror.h values).
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorTooManyOpenFiles = 4;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorWriteProtect = 19;  // the first device error
constexpr std::uint32_t kErrorGenFailure = 31;    // the last device error
constexpr std::uint32_t kErrorSharingViolation = 32;
constexpr std::uint32_t kErrorLockViolation = 33;
constexpr std::uint32_t kErrorFileExists = 80;
constexpr std::uint32_t kErrorHandleDiskFull = 39;
constexpr std::uint32_t kErrorDiskFull = 112;
constexpr std::uint32_t kErrorInvalidName = 123;
constexpr std::uint32_t kErrorNegativeSeek = 131;
constexpr std::uint32_t kErrorBadPathname = 161;
constexpr std::uint32_t kErrorAlreadyExists = 183;
constexpr std::uint32_t kErrorFilenameExcedRange = 206;

}  // namespace

int failureForWindowsError(std::uint32_t error) {
  switch (error) {
    case kErrorFileNotFound:
      return kFailureFileNotFound;
    case kErrorPathNotFound:
    case kErrorInvalidName:
    case kErrorBadPathname:
    case kErrorFilenameExcedRange:
      return kFailurePathNotFound;
    case kErrorTooManyOpenFiles:
      return kFailureTooManyOpenFiles;
    case kErrorAccessDenied:
    case kErrorSharingViolation:
    case kErrorLockViolation:
      return kFailureAccessDenied;
    case kErrorInvalidHandle:
      return kFailureInvalidHandle;
    case kErrorFileExists:
    case kErrorAlreadyExists:
      return kFailureFileExists;
    case kErrorHandleDiskFull:
    case kErrorDiskFull:
      return kFailureDiskFull;
    case kErrorNegativeSeek:
      return kFailureSeekError;
    default:
      break;
  }
  if (error >= kErrorWriteProtect && error <= kErrorGenFailure) {
    return kFailureFirstDeviceError + static_cast<int>(error - kErrorWriteProtect);
  }
  return kFailureGeneral;
}

}  // namespace frame
