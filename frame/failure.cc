// The failure rule. The location names the call site by its return address,
// measured from a fixed function of this library, so that it survives address
// space randomisation and stays the same for every run of one build.
#include "failure.h"

#include <unistd.h>

#include <cerrno>

#include "format.h"
#include "host_file.h"

namespace frame {

int failureForErrno(int err, Direction direction) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return 5;
    case EBADF:
      return 6;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kFailureDiskFull;
    case EROFS:
      return 150;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return 152;
    case ESPIPE:
      return 156;
    case EIO:
      if (direction == Direction::writing) return 160;
      if (direction == Direction::reading) return 161;
      return kFailureGeneral;
    default:
      return kFailureGeneral;
  }
}

std::uint16_t locationOf(CallSite site) {
  const CallSite anchor = reinterpret_cast<CallSite>(&locationOf);
  return static_cast<std::uint16_t>(site - anchor);
}

std::uint32_t formatFailureMessage(int number, std::uint16_t location, char (&out)[40]) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr char kLead[] = "Runtime error ";
  static constexpr char kAt[] = " at 0000:";
  std::uint32_t length = 0;
  for (const char* p = kLead; *p != '\0'; ++p) out[length++] = *p;
  const unsigned value = static_cast<unsigned>(number) % 1000;
  out[length++] = static_cast<char>('0' + value / 100);
  out[length++] = static_cast<char>('0' + value / 10 % 10);
  out[length++] = static_cast<char>('0' + value % 10);
  for (const char* p = kAt; *p != '\0'; ++p) out[length++] = *p;
  for (int shift = 12; shift >= 0; shift -= 4) out[length++] = kHex[(location >> shift) & 0xF];
  out[length++] = '.';
  out[length++] = static_cast<char>(kCarriageReturn);
  out[length++] = static_cast<char>(kLineFeed);
  return length;
}

void stopWithFailure(int number, CallSite site) {
  // What was handed to an output before the stop belongs in the file; only the
  // writer's own small buffer is lost.
  pushAllWriteBehind();
  char message[40];
  const std::uint32_t length = formatFailureMessage(number, locationOf(site), message);
  std::uint32_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(STDOUT_FILENO, message + done, length - done);
    if (n > 0) {
      done += static_cast<std::uint32_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::_exit(number);
}

}  // namespace frame
