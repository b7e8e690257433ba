// BlockFile over POSIX read and lseek. The index is only read, so it is
// opened read-only: a write-protected index converts like any other.
#include "block_file.h"

#include <unistd.h>

#include <cerrno>

#include "failure.h"
#include "host_file.h"

namespace frame {

int open(BlockFile& file, const char* name) {
  bool device;
  file.position = 0;
  const int failure = hostOpenExisting(name, file.fd, device);
  file.isOpen = failure == 0;
  return failure;
}

[[gnu::noinline]] std::uint32_t readBlock(BlockFile& file, std::uint8_t (&buffer)[kBlockSize]) {
  const CallSite site = FRAME_CALLER();
  if (!file.isOpen) stopWithFailure(kFailureNotOpen, site);
  std::uint32_t count = 0;
  while (count < kBlockSize) {
    const ssize_t n = ::read(file.fd, buffer + count, kBlockSize - count);
    if (n > 0) {
      count += static_cast<std::uint32_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      stopWithFailure(failureForErrno(errno, Direction::reading), site);
    }
  }
  file.position += count;
  return count;
}

[[gnu::noinline]] void seek(BlockFile& file, std::uint32_t offset) {
  const CallSite site = FRAME_CALLER();
  if (!file.isOpen) stopWithFailure(kFailureNotOpen, site);
  if (::lseek(file.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    stopWithFailure(failureForErrno(errno, Direction::other), site);
  }
  file.position = offset;
}

[[gnu::noinline]] void close(BlockFile& file) {
  const CallSite site = FRAME_CALLER();
  if (!file.isOpen) stopWithFailure(kFailureNotOpen, site);
  file.isOpen = false;
  const int fd = file.fd;
  file.fd = -1;
  // The index is only read, so its close fails as the input of the other programs does: a read fault.
  if (::close(fd) != 0 && errno != EINTR) stopWithFailure(failureForErrno(errno, Direction::reading), site);
}

}  // namespace frame
