// The Linux host of host.h: POSIX file calls with the DOS-style lookup, the
// process set-up and exit, SIGINT as the user break, and the controlling
// terminal driven with VT100 sequences as the display, its characters as the
// locale reads them.
#define _FILE_OFFSET_BITS 64  // a 32-bit build must still seek past 2 GiB

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "console.h"  // endOnBreak
#include "format.h"
#include "host.h"
#include "host_linux_errors.h"

namespace frame {
namespace {

static_assert(sizeof(off_t) > sizeof(std::uint32_t), "every unsigned 32-bit offset must be a positive off_t");
static_assert(PATH_MAX <= kFileNameCapacity, "the shared name buffer holds every name the host accepts");

constexpr int kClosed = -1;
constexpr int kStandardStreams = 3;  // descriptors 0, 1 and 2
constexpr char kNullDevice[] = "/dev/null";
constexpr char kTerminal[] = "/dev/tty";
// The create mode of an output, less the umask: an ordinary file.
constexpr mode_t kOrdinaryFile = 0666;

int descriptorOf(HostHandle handle) { return static_cast<int>(handle.value); }

HostHandle handleOf(int fd) { return HostHandle{fd}; }

FileIdentity identityOf(const struct stat& info) {
  return FileIdentity{.volume = static_cast<std::uint64_t>(info.st_dev),
                      .index = static_cast<std::uint64_t>(info.st_ino),
                      .size = static_cast<std::uint64_t>(info.st_size),
                      .modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec),
                      .modifiedNanoseconds = static_cast<std::uint32_t>(info.st_mtim.tv_nsec),
                      .regular = S_ISREG(info.st_mode)};
}

// Writes all of `bytes` to `fd`, retrying short and interrupted writes; gives up
// silently on an error. For the program's own streams, which are no files of its.
void writeStream(int fd, const char* bytes, std::uint32_t size) {
  std::uint32_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<std::uint32_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

// --- Files ---

// Breaks that have come so far, counted by the break's handler.
volatile std::sig_atomic_t breaksArrived = 0;

// Makes `call` again while it fails with EINTR; gives its last result. A break interrupts
// only a call that waits on a slow device: the open of a FIFO that has no writer or reader
// yet, the read of a pipe or a terminal with nothing to read; a disk's calls never wait
// so. That break's note would wait for a console line that may never come, so it ends
// the wait at once, as a second break would. An EINTR that no break caused is retried.
template <typename Call>
auto untilNotInterrupted(Call call) {
  for (;;) {
    const std::sig_atomic_t before = breaksArrived;
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
    if (breaksArrived != before) endOnBreak();
  }
}

int openRetrying(const char* name, int flags) {
  return untilNotInterrupted([&] { return ::open(name, flags | O_CLOEXEC, kOrdinaryFile); });
}

unsigned char foldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool sameIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (foldAscii(static_cast<unsigned char>(*a)) != foldAscii(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

// Whether the entry `name` of the folder `dirFd` is a regular file, through a symbolic link or not.
bool isRegularEntry(int dirFd, const char* name) {
  struct stat info;
  return ::fstatat(dirFd, name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

// Files copied from DOS are usually upper case: ORDERS.DBF for the name orders.dbf.
// Only a regular file is a table: a folder, a dangling link or a FIFO of a
// matching name is passed over, so that it neither hides the table nor hangs the open.
int openIgnoringCase(const char* name) {
  const char* slash = std::strrchr(name, '/');
  char directory[PATH_MAX];
  const char* leaf = name;
  if (slash == nullptr) {
    std::strcpy(directory, ".");
  } else {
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
      at += entry->d_reclen;
      if (!sameIgnoringAsciiCase(entry->d_name, leaf)) continue;
      if (found && std::strcmp(entry->d_name, best) >= 0) continue;
      if (isRegularEntry(dirFd, entry->d_name)) {
        std::strncpy(best, entry->d_name, NAME_MAX);
        best[NAME_MAX] = '\0';
        found = true;
      }
    }
  }
  int fd = -1;
  int err = ENOENT;
  if (found) {
    // Opened without waiting, in case the entry has become a FIFO since; then made blocking again.
    fd = untilNotInterrupted([&] { return ::openat(dirFd, best, O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
    err = errno;
    struct stat info;
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
      ::close(fd);
      fd = -1;
      err = ENOENT;
    }
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  ::close(dirFd);
  errno = err;
  return fd;
}

// --- Break ---

void (*breakAction)() = nullptr;
// How deep the holds nest; SIGINT is blocked while it is above 0.
volatile std::sig_atomic_t holdDepth = 0;

void blockBreak(int how) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  ::sigprocmask(how, &set, nullptr);
}

// The kernel blocks SIGINT while its handler runs; counting the hold keeps a
// release inside the action from unblocking it early.
void onInterrupt(int) {
  breaksArrived = breaksArrived + 1;
  holdDepth = holdDepth + 1;
  breakAction();
  holdDepth = holdDepth - 1;
}

// --- Display ---

int terminal = kClosed;  // the controlling terminal, when the program has one
bool localeTaken = false;  // the environment's character type, once a line needs it

void writeDecimal(char* out, std::uint32_t& length, int value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) out[length++] = digits[--n];
}

}  // namespace

std::uint32_t hostLongestName() { return PATH_MAX - 1; }

// --- Process ---

void hostPrepareProcess() {
  // A file opened on a closed standard descriptor would take the failure
  // message, or the console lines, into itself.
  for (int fd = 0; fd < kStandardStreams; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = openRetrying(kNullDevice, fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  // A console pipe whose reader has gone, or a file grown to the size limit,
  // must fail the one write that meets it (EPIPE, EFBIG) like any device error,
  // instead of ending the program by a signal before the stop can speak.
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

void hostWriteFailureLine(const char* bytes, std::uint32_t size) { writeStream(STDOUT_FILENO, bytes, size); }

void hostExit(int status) { ::_exit(status); }

// --- Files ---

int hostOpenExisting(const char* name, HostHandle& handle, bool& characterDevice) {
  handle = HostHandle{};
  int fd = openRetrying(name, O_RDONLY);
  if (fd < 0 && errno == ENOENT) fd = openIgnoringCase(name);
  if (fd < 0) return failureForErrno(errno, Direction::other);
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int err = errno;
    ::close(fd);
    return failureForErrno(err, Direction::other);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return failureForErrno(EISDIR, Direction::other);
  }
  characterDevice = S_ISCHR(info.st_mode);
  handle = handleOf(fd);
  return 0;
}

int hostFindOutput(const char* name, OutputFound& found) {
  found = OutputFound{};
  struct stat info;
  if (::lstat(name, &info) != 0) return errno == ENOENT ? 0 : failureForErrno(errno, Direction::other);
  const bool link = S_ISLNK(info.st_mode);
  // A link that leads nowhere (dangling, a loop, past a folder the user may not search) is replaced.
  if (link && ::stat(name, &info) != 0) {
    found.kind = OutputKind::replaced;
    return 0;
  }
  if (S_ISDIR(info.st_mode)) return failureForErrno(EISDIR, Direction::other);
  if (S_ISCHR(info.st_mode)) {
    found.kind = OutputKind::writtenAsIs;
    return 0;
  }
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !link) return failureForErrno(EACCES, Direction::other);
  found.kind = S_ISFIFO(info.st_mode) ? OutputKind::writtenAsIs : OutputKind::replaced;
  found.identified = true;
  found.identity = identityOf(info);
  return 0;
}

int hostCreateOutput(const char* name, const OutputFound& found, HostHandle& handle, bool& characterDevice) {
  handle = HostHandle{};
  characterDevice = false;
  if (found.kind == OutputKind::writtenAsIs) {
    // A FIFO's open waits for its reader, as a program writing into a pipe does.
    const int fd = openRetrying(name, O_WRONLY | O_NOCTTY);
    if (fd < 0) return failureForErrno(errno, Direction::other);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
      ::close(fd);  // another file was put under the name meanwhile: nothing is written to it
      return failureForErrno(EACCES, Direction::other);
    }
    characterDevice = S_ISCHR(info.st_mode);
    handle = handleOf(fd);
    return 0;
  }
  if (found.kind == OutputKind::replaced) {
    // unlink asks only the folder: a file the user may not write is kept, as a write to it would fail.
    if (::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0 && errno != ENOENT && errno != ELOOP) {
      return failureForErrno(errno, Direction::other);
    }
    if (::unlink(name) != 0 && errno != ENOENT) return failureForErrno(errno, Direction::other);
  }
  const int fd = openRetrying(name, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) return failureForErrno(errno, Direction::other);
  handle = handleOf(fd);
  return 0;
}

bool hostIdentify(HostHandle handle, FileIdentity& identity) {
  struct stat info;
  if (::fstat(descriptorOf(handle), &info) != 0) return false;
  identity = identityOf(info);
  return true;
}

int hostRead(HostHandle handle, std::uint8_t* out, std::uint32_t size, std::uint32_t& got) {
  const ssize_t n = untilNotInterrupted([&] { return ::read(descriptorOf(handle), out, size); });
  got = n > 0 ? static_cast<std::uint32_t>(n) : 0;
  return n < 0 ? failureForErrno(errno, Direction::reading) : 0;
}

int hostWrite(HostHandle handle, const std::uint8_t* bytes, std::uint32_t size, std::uint32_t& written) {
  const ssize_t n = untilNotInterrupted([&] { return ::write(descriptorOf(handle), bytes, size); });
  written = n > 0 ? static_cast<std::uint32_t>(n) : 0;
  return n < 0 ? failureForErrno(errno, Direction::writing) : 0;
}

int hostSeek(HostHandle handle, std::uint32_t offset) {
  if (::lseek(descriptorOf(handle), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return failureForErrno(errno, Direction::other);
  }
  return 0;
}

int hostClose(HostHandle handle, Direction direction) {
  // close(2) may report an error but the descriptor is gone all the same; EINTR is not retried.
  if (::close(descriptorOf(handle)) != 0 && errno != EINTR) return failureForErrno(errno, direction);
  return 0;
}

// --- Break ---

void hostArmBreak(void (*onBreak)()) {
  breakAction = onBreak;
  struct sigaction action{};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a call that waits on a slow device comes back with EINTR, which ends
  // the wait (untilNotInterrupted); a disk's reads and writes are never interrupted so,
  // and the write-behind holds the break around its writes.
  action.sa_flags = 0;
  ::sigaction(SIGINT, &action, nullptr);
}

void hostHoldBreak() {
  const std::sig_atomic_t depth = holdDepth;
  holdDepth = depth + 1;
  if (depth == 0) blockBreak(SIG_BLOCK);
}

void hostReleaseBreak() {
  const std::sig_atomic_t depth = holdDepth - 1;
  holdDepth = depth;
  if (depth == 0) blockBreak(SIG_UNBLOCK);
}

// --- Display ---

bool hostOpenDisplay(int& columns, int& rows) {
  columns = kDefaultDisplayColumns;
  rows = kDefaultDisplayRows;
  terminal = openRetrying(kTerminal, O_WRONLY | O_NOCTTY);
  if (terminal < 0) return false;
  winsize size{};
  if (::ioctl(terminal, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  return true;
}

DisplayedCharacter hostMeasureCharacter(const char* bytes, std::uint32_t size) {
  // Every locale of the system reads ASCII as ASCII, so a line of ASCII needs none, and a run
  // spares the loading of one; the first byte beyond it takes the environment's, once.
  constexpr std::uint8_t kFirstBeyondAscii = 0x80;
  const auto first = static_cast<std::uint8_t>(bytes[0]);
  if (first < kFirstBeyondAscii) return {.size = 1, .drawn = first >= kFirstPrintable && first != kDelete};
  // The terminal reads the bytes as the locale's characters, as the user's other programs
  // write them; where the environment names no locale that the system has, the C locale stays.
  if (!localeTaken) {
    std::setlocale(LC_CTYPE, "");
    localeTaken = true;
  }
  std::mbstate_t state{};
  wchar_t character = 0;
  const std::size_t length = std::mbrtowc(&character, bytes, size, &state);
  // Not a character of the locale's (or one cut off by the end of the text): this byte alone.
  if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
    return {.size = 1, .drawn = false};
  }
  const std::uint32_t taken = length == 0 ? 1 : static_cast<std::uint32_t>(length);  // 0: the NUL
  const int columns = ::wcwidth(character);
  if (!std::iswprint(static_cast<std::wint_t>(character)) || columns < 0) return {.size = taken, .drawn = false};
  return {.size = taken, .columns = columns};
}

void hostClearDisplay() {
  static constexpr char kClear[] = "\x1b[2J\x1b[H";
  writeStream(terminal, kClear, sizeof kClear - 1);
}

void hostPlaceCursor(int column, int row) {
  char sequence[32];
  std::uint32_t length = 0;
  sequence[length++] = '\x1b';
  sequence[length++] = '[';
  writeDecimal(sequence, length, row);
  sequence[length++] = ';';
  writeDecimal(sequence, length, column);
  sequence[length++] = 'H';
  writeStream(terminal, sequence, length);
}

void hostWriteDisplay(const char* bytes, std::uint32_t size) { writeStream(terminal, bytes, size); }

void hostDiscardTypedKeys() {
  if (terminal >= 0) ::tcflush(terminal, TCIFLUSH);
}

void hostWritePlain(const char* bytes, std::uint32_t size) { writeStream(STDERR_FILENO, bytes, size); }

}  // namespace frame
