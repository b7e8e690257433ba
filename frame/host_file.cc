// Host file layer over POSIX. The buffers come from one static pool, so that
// nothing is allocated while a program runs.
#include "host_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace frame {
namespace {

// Each slot belongs to one open file from takeSlot to releaseSlot, and slotOwners[i] names the
// user of slotBuffers[i], null when free. The owner is held by address, so a HostFile must stay
// where it is while it has a slot.
alignas(64) std::uint8_t slotBuffers[kHostBufferSlots][kHostBufferSize];
HostFile* volatile slotOwners[kHostBufferSlots];

// Takes the first free slot. With all four in use it returns false and leaves `file.buffer` as it
// was.
bool takeSlot(HostFile& file) {
  for (int i = 0; i < kHostBufferSlots; ++i) {
    if (slotOwners[i] == nullptr) {
      slotOwners[i] = &file;
      file.buffer = slotBuffers[i];
      return true;
    }
  }
  return false;
}

// Does no harm to a file without a slot, such as a device: no owner matches and the buffer is
// already null.
void releaseSlot(HostFile& file) {
  for (int i = 0; i < kHostBufferSlots; ++i) {
    if (slotOwners[i] == &file) slotOwners[i] = nullptr;
  }
  file.buffer = nullptr;
}

int openReadOnly(const char* name) {
  int fd;
  do {
    fd = ::open(name, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Bytes outside A to Z pass unchanged, so accented letters must match exactly.
unsigned char foldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool sameIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (foldAscii(static_cast<unsigned char>(*a)) != foldAscii(static_cast<unsigned char>(*b))) return false;
  }
  // The loop stops at the first end of either name, so the two are equal only if both ended:
  // ORDERS against orders.dbf compares the end with '.' and fails.
  return *a == *b;
}

// Files copied from DOS are usually upper case: ORDERS.DBF for the name orders.dbf.
int openIgnoringCase(const char* name) {
  const char* slash = std::strrchr(name, '/');
  // The caller comes here only after open gave ENOENT; a name too long for this array would have
  // given ENAMETOOLONG.
  char directory[PATH_MAX];
  const char* leaf = name;
  if (slash == nullptr) {
    std::strcpy(directory, ".");
  } else {
    // For data/orders.dbf the length is 4 and the folder is data; for /orders.dbf the slash itself
    // is kept, as a length of 0 would give an empty folder name.
    const std::size_t length = (slash == name) ? 1 : static_cast<std::size_t>(slash - name);
    std::memcpy(directory, name, length);
    directory[length] = '\0';
    leaf = slash + 1;
  }
  const int dirFd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return -1;

  alignas(8) static char entries[32 * 1024];
  static char best[NAME_MAX + 1];
  bool found = false;
  for (;;) {
    const ssize_t size = ::getdents64(dirFd, entries, sizeof entries);
    if (size <= 0) break;
    for (ssize_t at = 0; at < size;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      // Entries vary in length, so each record's own length leads to the next.
      at += entry->d_reclen;
      if (!sameIgnoringAsciiCase(entry->d_name, leaf)) continue;
      // Keeps the lowest match whatever order the folder lists them in: ORDERS.DBF wins over
      // Orders.dbf, since 'R' sorts before 'r'.
      if (!found || std::strcmp(entry->d_name, best) < 0) {
        std::strncpy(best, entry->d_name, NAME_MAX);
        best[NAME_MAX] = '\0';
        found = true;
      }
    }
  }
  int fd = -1;
  int err = ENOENT;
  if (found) {
    do {
      fd = ::openat(dirFd, best, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    err = errno;
  }
  ::close(dirFd);
  // Restored last, because close may change errno and the caller turns it into the failure number.
  errno = err;
  return fd;
}

}  // namespace

int writeFully(int fd, const std::uint8_t* bytes, std::uint32_t size) {
  std::uint32_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<std::uint32_t>(n);
    } else if (n == 0) {
      // Retrying a write that takes nothing could loop for ever.
      return kFailureDiskFull;
    } else if (errno != EINTR) {
      return failureForErrno(errno, Direction::writing);
    }
  }
  return 0;
}

int hostOpenExisting(const char* name, int& fd, bool& characterDevice) {
  fd = openReadOnly(name);
  // Only a missing name starts the search; a refused permission, for one, is reported as it is.
  if (fd < 0 && errno == ENOENT) fd = openIgnoringCase(name);
  if (fd < 0) return failureForErrno(errno, Direction::other);
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int err = errno;
    ::close(fd);
    fd = -1;
    return failureForErrno(err, Direction::other);
  }
  // Linux opens a folder read-only without complaint, so it has to be turned away here.
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    fd = -1;
    return failureForErrno(EISDIR, Direction::other);
  }
  characterDevice = S_ISCHR(info.st_mode);
  return 0;
}

int hostOpenRead(HostFile& file, const char* name) {
  int fd;
  bool device;
  const int failure = hostOpenExisting(name, fd, device);
  if (failure != 0) return failure;
  file = HostFile{};
  file.fd = fd;
  file.characterDevice = device;
  if (!device && !takeSlot(file)) {
    ::close(fd);
    file.fd = -1;
    return failureForErrno(EMFILE, Direction::other);
  }
  return 0;
}

int hostCreate(HostFile& file, const char* name) {
  file = HostFile{};
  // The slot comes before the open, since O_TRUNC empties an existing file and a lack of buffers
  // must not cost its contents.
  if (!takeSlot(file)) return failureForErrno(EMFILE, Direction::other);
  int fd;
  do {
    fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    releaseSlot(file);
    return failureForErrno(err, Direction::other);
  }
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode)) {
    file.characterDevice = true;
    releaseSlot(file);
  }
  file.fd = fd;
  // Until this is set, pushAllWriteBehind passes the slot's owner over.
  file.writing = true;
  return 0;
}

std::uint32_t hostRead(HostFile& file, std::uint8_t* out, std::uint32_t size, CallSite site) {
  if (file.characterDevice) {
    for (;;) {
      const ssize_t n = ::read(file.fd, out, size);
      if (n >= 0) return static_cast<std::uint32_t>(n);
      if (errno != EINTR) stopWithFailure(failureForErrno(errno, Direction::reading), site);
    }
  }
  // Refills only when the buffer is used up, so a request for 1000 bytes with 300 left returns 300
  // and the next call reads on. A refill of 0 bytes makes the result 0, the end of the file.
  if (file.next == file.count) {
    file.next = 0;
    file.count = 0;
    for (;;) {
      const ssize_t n = ::read(file.fd, file.buffer, kHostBufferSize);
      if (n >= 0) {
        file.count = static_cast<std::uint32_t>(n);
        break;
      }
      if (errno != EINTR) stopWithFailure(failureForErrno(errno, Direction::reading), site);
    }
  }
  std::uint32_t taken = file.count - file.next;
  if (taken > size) taken = size;
  std::memcpy(out, file.buffer + file.next, taken);
  file.next += taken;
  return taken;
}

namespace {

// Pushes the bytes not yet pushed; `next` moves with every completed write so
// that a push from a signal handler never repeats bytes.
int pushPending(HostFile& file) {
  while (file.next < file.count) {
    std::uint32_t chunk = file.count - file.next;
    const ssize_t n = ::write(file.fd, file.buffer + file.next, chunk);
    if (n > 0) {
      file.next += static_cast<std::uint32_t>(n);
    } else if (n == 0) {
      return kFailureDiskFull;
    } else if (errno != EINTR) {
      return failureForErrno(errno, Direction::writing);
    }
  }
  // Reached only when everything is written; after a failure `next` still marks the first
  // unwritten byte.
  file.next = 0;
  file.count = 0;
  return 0;
}

}  // namespace

void hostWrite(HostFile& file, const std::uint8_t* bytes, std::uint32_t size, CallSite site) {
  if (file.characterDevice) {
    const int failure = writeFully(file.fd, bytes, size);
    if (failure != 0) stopWithFailure(failure, site);
    return;
  }
  while (size > 0) {
    // Never 0, because a full buffer is pushed at once below. With 65000 bytes held and 1000 to
    // add, 536 fill the buffer, it is pushed, and the other 464 start it afresh.
    std::uint32_t room = kHostBufferSize - file.count;
    if (room > size) room = size;
    std::memcpy(file.buffer + file.count, bytes, room);
    file.count += room;
    bytes += room;
    size -= room;
    if (file.count == kHostBufferSize) {
      const int failure = pushPending(file);
      if (failure != 0) stopWithFailure(failure, site);
    }
  }
}

void hostFlush(HostFile& file, CallSite site) {
  if (file.buffer == nullptr) return;
  const int failure = pushPending(file);
  if (failure != 0) stopWithFailure(failure, site);
}

void hostClose(HostFile& file, CallSite site) {
  // A reader's buffer holds read-ahead bytes, which must not be pushed.
  if (file.writing) hostFlush(file, site);
  // Released before the close, so that pushAllWriteBehind cannot find the file once its descriptor
  // is gone.
  releaseSlot(file);
  const int fd = file.fd;
  // Taken before the reset below clears `writing`.
  const Direction direction = file.writing ? Direction::writing : Direction::reading;
  file = HostFile{};
  // close(2) may report an error but the descriptor is gone all the same; EINTR is not retried.
  if (::close(fd) != 0 && errno != EINTR) stopWithFailure(failureForErrno(errno, direction), site);
}

void pushAllWriteBehind() {
  for (int i = 0; i < kHostBufferSlots; ++i) {
    HostFile* file = slotOwners[i];
    // A failure on one file does not keep the others from being pushed.
    if (file != nullptr && file->writing) (void)pushPending(*file);
  }
}

}  // namespace frame
