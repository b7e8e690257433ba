// Sequential files over the host interface. The buffers are the host's, fixed
// before the program runs, so that nothing is allocated while it runs; their
// owners, kept here, let a stop or a break push every output's write-behind bytes.
#include "sequential_file.h"

#include <atomic>
#include <cstring>

namespace frame {
namespace {

SequentialFile* volatile slotOwners[kHostBufferSlots];
HostHandle openInputs[kOpenInputSlots];

bool claimSlot(SequentialFile& file) {
  const HostBuffers buffers = hostBuffers();
  for (int i = 0; i < kHostBufferSlots && i < buffers.slots; ++i) {
    if (slotOwners[i] == nullptr) {
      slotOwners[i] = &file;
      file.buffer = buffers.bytes + i * buffers.slotSize;
      file.capacity = buffers.slotSize;
      return true;
    }
  }
  return false;
}

void releaseSlot(SequentialFile& file) {
  for (int i = 0; i < kHostBufferSlots; ++i) {
    if (slotOwners[i] == &file) slotOwners[i] = nullptr;
  }
  file.buffer = nullptr;
  file.capacity = 0;
}

// Whether `identity` is that of an open input.
bool isOpenInput(const FileIdentity& identity) {
  FileIdentity input;
  for (const HostHandle handle : openInputs) {
    if (isOpen(handle) && hostIdentify(handle, input) && sameFile(input, identity)) return true;
  }
  return false;
}

// Makes `output` under `name` as a new file, unless the name leads to an open input, which
// gives 5 before anything changes: a link, hard or symbolic, to the input, also through a
// stacked mount that shows it under a volume of its own. Where the host cannot tell (a mount
// that numbers its files anew, a network drive, DOS), nothing is lost either way: an old
// output is removed by its name and the output created new, so that no byte reaches the file
// that the name led to, whichever it was; only a device or a pipe is written as it is.
int createUnlessInput(SequentialFile& output, const char* name) {
  OutputFound found;
  const int failure = hostFindOutput(name, found);
  if (failure != 0) return failure;
  if (found.identified && isOpenInput(found.identity)) return kFailureAccessDenied;
  return hostCreateOutput(name, found, output.handle, output.characterDevice);
}

// The one loop that hands bytes over to a file: bytes `done` to `size` of `bytes`.
// Each write and the move of `done` after it are one step for the break, so
// that a push from the break never repeats or skips a byte.
int handOver(HostHandle handle, const std::uint8_t* bytes, std::uint32_t size, std::uint32_t& done) {
  while (done < size) {
    hostHoldBreak();
    std::uint32_t written = 0;
    const int failure = hostWrite(handle, bytes + done, size - done, written);
    done += written;
    hostReleaseBreak();
    if (failure != 0) return failure;
    if (written == 0) return kFailureDiskFull;
  }
  return 0;
}

// Pushes the pending bytes, those not yet pushed, and empties the buffer. The whole push
// is one step for the break (the holds in handOver nest inside it), which costs the
// host one hold and one release for each write-behind instead of two of each.
int pushPending(SequentialFile& file) {
  hostHoldBreak();
  const int failure = handOver(file.handle, file.buffer, file.count, file.next);
  if (failure == 0) {
    file.next = 0;
    file.count = 0;
  }
  hostReleaseBreak();
  return failure;
}

}  // namespace

int openSequential(SequentialFile& file, const char* name) {
  file = SequentialFile{};
  const int failure = hostOpenExisting(name, file.handle, file.characterDevice);
  if (failure != 0) return failure;
  if ((!file.characterDevice && !claimSlot(file)) || !noteOpenInput(file.handle)) {
    releaseSlot(file);
    (void)hostClose(file.handle, Direction::other);
    file = SequentialFile{};
    return kFailureTooManyOpenFiles;
  }
  return 0;
}

int createSequential(SequentialFile& file, const char* name) {
  file = SequentialFile{};
  if (!claimSlot(file)) return kFailureTooManyOpenFiles;
  const int failure = createUnlessInput(file, name);
  if (failure != 0 || file.characterDevice) releaseSlot(file);
  if (failure != 0) {
    file = SequentialFile{};
    return failure;
  }
  file.writing = true;
  return 0;
}

std::uint32_t readSequential(SequentialFile& file, std::uint8_t* out, std::uint32_t size, CallSite site) {
  if (file.characterDevice) {
    std::uint32_t got = 0;
    const int failure = hostRead(file.handle, out, size, got);
    if (failure != 0) stopWithFailure(failure, site);
    return got;
  }
  std::uint32_t given = readAhead(file, site);
  if (given > size) given = size;
  std::memcpy(out, file.buffer + file.next, given);
  file.next += given;
  return given;
}

void seekSequential(SequentialFile& file, std::uint64_t offset, CallSite site) {
  if (offset > UINT32_MAX) stopWithFailure(kFailureSeekError, site);
  const int failure = hostSeek(file.handle, static_cast<std::uint32_t>(offset));
  if (failure != 0) stopWithFailure(failure, site);
  file.next = 0;
  file.count = 0;
}

void writeSequential(SequentialFile& file, const std::uint8_t* bytes, std::uint32_t size, CallSite site) {
  if (file.characterDevice) {
    std::uint32_t done = 0;
    const int failure = handOver(file.handle, bytes, size, done);
    if (failure != 0) stopWithFailure(failure, site);
    return;
  }
  while (size > 0) {
    std::uint32_t room = file.capacity - file.count;
    if (room > size) room = size;
    std::memcpy(file.buffer + file.count, bytes, room);
    takeWriteBehind(file, room, site);
    bytes += room;
    size -= room;
  }
}

std::uint32_t readAhead(SequentialFile& file, CallSite site) {
  if (file.next == file.count) {
    file.next = 0;
    file.count = 0;
    std::uint32_t got = 0;
    const int failure = hostRead(file.handle, file.buffer, file.capacity, got);
    if (failure != 0) stopWithFailure(failure, site);
    file.count = got;
  }
  return file.count - file.next;
}

void takeWriteBehind(SequentialFile& file, std::uint32_t size, CallSite site) {
  // The bytes are in the buffer before the count says so, for a push from the break.
  std::atomic_thread_fence(std::memory_order_release);
  file.count += size;
  if (file.count == file.capacity) {
    const int failure = pushPending(file);
    if (failure != 0) stopWithFailure(failure, site);
  }
}

void flushSequential(SequentialFile& file, CallSite site) {
  if (file.buffer == nullptr) return;
  const int failure = pushPending(file);
  if (failure != 0) stopWithFailure(failure, site);
}

void closeSequential(SequentialFile& file, CallSite site) {
  if (file.writing) flushSequential(file, site);
  if (!file.writing) forgetOpenInput(file.handle);
  releaseSlot(file);
  const HostHandle handle = file.handle;
  const Direction direction = file.writing ? Direction::writing : Direction::reading;
  file = SequentialFile{};
  const int failure = hostClose(handle, direction);
  if (failure != 0) stopWithFailure(failure, site);
}

bool noteOpenInput(HostHandle handle) {
  for (HostHandle& input : openInputs) {
    if (!isOpen(input)) {
      input = handle;
      return true;
    }
  }
  return false;
}

void forgetOpenInput(HostHandle handle) {
  for (HostHandle& input : openInputs) {
    if (input.value == handle.value) input = HostHandle{};
  }
}

void pushAllWriteBehind() {
  for (int i = 0; i < kHostBufferSlots; ++i) {
    SequentialFile* file = slotOwners[i];
    if (file != nullptr && file->writing) (void)pushPending(*file);
  }
}

}  // namespace frame
