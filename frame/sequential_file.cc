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

// The start of a file that sameContent compares: both starts share the output's
// buffer, which holds nothing yet at the create.
std::uint32_t startRoom(const SequentialFile& output) {
  return output.capacity / 2 < kComparedStart ? output.capacity / 2 : kComparedStart;
}

// Whether `output`, opened under `name`, is the open input `input` by its contents
// (sameContent), when sameFile cannot tell. The input's start is read without moving
// it, so that it is still read from its first byte afterwards.
bool sameByContent(const SequentialFile& output, const char* name, const FileIdentity& outputIdentity,
                   HostHandle input, const FileIdentity& inputIdentity) {
  if (!couldBeOneFile(inputIdentity, outputIdentity)) return false;
  const std::uint32_t room = startRoom(output);
  FileStart inputStart{output.buffer};
  FileStart outputStart{output.buffer + room};
  return hostReadStart(input, output.buffer, room, inputStart.count) &&
         hostReadOutputStart(output.handle, output.buffer + room, room, outputStart.count, name) &&
         sameContent(inputIdentity, inputStart, outputIdentity, outputStart, room);
}

// Empties `output`, opened under `name`, unless it is an open input, which gives 5.
// Decided on the opened files, not their names: a link, hard or symbolic, leads to the
// same file, and nothing can change between the test and the use. Where the host cannot
// tell that two are one (a stacked mount that numbers its files anew, a network drive,
// DOS), their sizes, times and first bytes still do. Should one still be missed, each
// input's size is taken again once the output is empty: an input that shrank was the
// output after all. Its bytes are lost then, but the run stops at the create rather than
// report a success that it did not have. An input that grew is a table being appended
// to, which is read as it comes.
int emptyUnlessInput(SequentialFile& output, const char* name) {
  // Each open input's size before the emptying; 0 where it is not known, which cannot shrink.
  std::uint64_t sizes[kOpenInputSlots] = {};
  FileIdentity identity;
  FileIdentity input;
  const bool outputKnown = hostIdentify(output.handle, identity);
  for (int i = 0; i < kOpenInputSlots; ++i) {
    if (!isOpen(openInputs[i]) || !hostIdentify(openInputs[i], input)) continue;
    sizes[i] = input.size;
    if (outputKnown && (sameFile(input, identity) || sameByContent(output, name, identity, openInputs[i], input))) {
      return kFailureAccessDenied;
    }
  }
  const int failure = hostTruncate(output.handle, name);
  if (failure != 0) return failure;
  for (int i = 0; i < kOpenInputSlots; ++i) {
    if (sizes[i] != 0 && hostIdentify(openInputs[i], identity) && identity.size < sizes[i]) return kFailureAccessDenied;
  }
  return 0;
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
  // Opened without emptying it, so that an output that is the input loses nothing.
  int failure = hostOpenForWriting(name, file.handle, file.characterDevice);
  if (failure == 0 && !file.characterDevice) {
    failure = emptyUnlessInput(file, name);
    if (failure != 0 && isOpen(file.handle)) (void)hostClose(file.handle, Direction::other);
  }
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
