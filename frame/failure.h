// The failure rule: the failure numbers the frame produces itself, and the one
// stop that ends a program after a failed file operation. The host's own
// errors become failure numbers in the host file.
#pragma once

#include <cstdint>

namespace frame {

// Failure numbers: DOS's own error codes, which every host's error table gives for its
// own errors (host_linux_errors.cc, host_windows_errors.cc, host_dos_errors.cc), and
// those that the services produce themselves.
inline constexpr int kFailureFileNotFound = 2;
inline constexpr int kFailurePathNotFound = 3;
inline constexpr int kFailureTooManyOpenFiles = 4;  // also: no buffer left in the pool
inline constexpr int kFailureAccessDenied = 5;      // also: an output that is an open input
inline constexpr int kFailureInvalidHandle = 6;
inline constexpr int kFailureFileExists = 80;  // a create that refuses a name that is there
inline constexpr int kFailureDiskFull = 101;
inline constexpr int kFailureNotOpen = 103;
inline constexpr int kFailureNotOpenForReading = 104;
inline constexpr int kFailureNotOpenForWriting = 105;
// A device error: this base plus DOS's critical error code, from 0 (write-protected)
// to 12 (general failure).
inline constexpr int kFailureFirstDeviceError = 150;
inline constexpr int kFailureWriteProtected = kFailureFirstDeviceError;
inline constexpr int kFailureDriveNotReady = kFailureFirstDeviceError + 2;
inline constexpr int kFailureSeekError = kFailureFirstDeviceError + 6;  // also: a seek beyond 32 bits
inline constexpr int kFailureWriteFault = kFailureFirstDeviceError + 10;
inline constexpr int kFailureReadFault = kFailureFirstDeviceError + 11;
inline constexpr int kFailureGeneral = kFailureFirstDeviceError + 12;  // the last; also every error of no other number

// What the failed operation was doing; decides between read and write faults.
enum class Direction { reading, writing, other };

// Identifies one call of a service: the return address into its caller.
using CallSite = std::uintptr_t;

// The caller of the function this is expanded in; services pass it to the stop.
#define FRAME_CALLER() (reinterpret_cast<::frame::CallSite>(__builtin_return_address(0)))

// Second group of the failure location for `site`: stable for one build, distinct per call site.
std::uint16_t locationOf(CallSite site);

// Writes "Runtime error NNN at 0000:XXXX." to stdout and exits with `number`.
[[noreturn]] void stopWithFailure(int number, CallSite site);

// Formats the failure message line, CR LF included, into `out`; returns its length.
std::uint32_t formatFailureMessage(int number, std::uint16_t location, char (&out)[40]);

}  // namespace frame
