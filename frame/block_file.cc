// BlockFile over the host's reads and seeks. The index is only read, so it is
// opened read-only: a write-protected index converts like any other.
#include "block_file.h"

#include "failure.h"
#include "sequential_file.h"

namespace frame {

int open(BlockFile& file, const char* name) {
  bool device;
  file.isOpen = false;
  const int failure = hostOpenExisting(name, file.handle, device);
  if (failure != 0) return failure;
  if (!noteOpenInput(file.handle)) {
    (void)hostClose(file.handle, Direction::reading);
    return kFailureTooManyOpenFiles;
  }
  file.isOpen = true;
  return 0;
}

[[gnu::noinline]] std::uint32_t readBlock(BlockFile& file, std::uint8_t (&buffer)[kBlockSize]) {
  const CallSite site = FRAME_CALLER();
  if (!file.isOpen) stopWithFailure(kFailureNotOpen, site);
  std::uint32_t count = 0;
  while (count < kBlockSize) {
    std::uint32_t got = 0;
    const int failure = hostRead(file.handle, buffer + count, kBlockSize - count, got);
    if (failure != 0) stopWithFailure(failure, site);
    if (got == 0) break;
    count += got;
  }
  return count;
}

[[gnu::noinline]] void seek(BlockFile& file, std::uint32_t offset) {
  const CallSite site = FRAME_CALLER();
  if (!file.isOpen) stopWithFailure(kFailureNotOpen, site);
  const int failure = hostSeek(file.handle, offset);
  if (failure != 0) stopWithFailure(failure, site);
}

[[gnu::noinline]] void close(BlockFile& file) {
  const CallSite site = FRAME_CALLER();
  if (!file.isOpen) stopWithFailure(kFailureNotOpen, site);
  file.isOpen = false;
  const HostHandle handle = file.handle;
  file.handle = HostHandle{};
  forgetOpenInput(handle);
  // The index is only read, so its close fails as the input of the other programs does: a read fault.
  const int failure = hostClose(handle, Direction::reading);
  if (failure != 0) stopWithFailure(failure, site);
}

}  // namespace frame
