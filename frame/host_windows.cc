// The Windows host: files through Win32 handles (never the C runtime's
// descriptors, whose text mode would turn CR LF into CR CR LF and stop reading
// at 0x1A), the display as the console window of CONOUT$, its characters as the
// console's output code page maps them, the break from SetConsoleCtrlHandler,
// and the process's one way out.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <initializer_list>

#include "console.h"  // endOnBreak
#include "format.h"
#include "host.h"
#include "host_windows_errors.h"

// The C runtime hands the program its arguments as typed: no wildcard
// expansion, which DOS never did either.
extern "C" {
int _dowildcard = 0;
}

namespace frame {
namespace {

// Light grey on black, for a display whose cells cannot be read.
constexpr WORD kDefaultColours = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
constexpr char kBlank = ' ';

// The HANDLE inside a HostHandle; INVALID_HANDLE_VALUE is the closed handle (-1) of both.
HANDLE toHandle(HostHandle handle) { return reinterpret_cast<HANDLE>(handle.value); }

// The HostHandle that carries `handle`.
HostHandle fromHandle(HANDLE handle) { return HostHandle{reinterpret_cast<std::intptr_t>(handle)}; }

// The failure number of the calling thread's last Windows error.
int lastFailure() { return failureForWindowsError(GetLastError()); }

// Whether `c` is the byte `value`.
bool is(char c, std::uint8_t value) { return static_cast<std::uint8_t>(c) == value; }

// Writes all of `size` bytes to `handle`, giving up quietly at the first refusal.
void writeQuietly(HANDLE handle, const char* bytes, std::uint32_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes, size, &written, nullptr) || written == 0) return;
    bytes += written;
    size -= written;
  }
}

// Whether a standard handle leads somewhere; a closed one may carry a stale value.
bool usable(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  SetLastError(NO_ERROR);
  return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

// Opens `name` with CreateFileA and ordinary attributes. A disk file that
// carries the attribute `refused` is closed again and refused as access denied.
int openFile(const char* name, DWORD access, DWORD sharing, DWORD disposition, DWORD refused, HostHandle& handle,
             bool& characterDevice) {
  const HANDLE file = CreateFileA(name, access, sharing, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastFailure();
  const DWORD type = GetFileType(file);
  BY_HANDLE_FILE_INFORMATION info;
  if (type == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & refused) != 0) {
    CloseHandle(file);
    return failureForWindowsError(ERROR_ACCESS_DENIED);
  }
  characterDevice = type == FILE_TYPE_CHAR;
  handle = fromHandle(file);
  return 0;
}

// The device or pipe that hostFindOutput opened for writing, which hostCreateOutput then
// writes: a second open of a named pipe would take a second connection, which a pipe of one
// instance does not have.
HANDLE lookedAtDevice = INVALID_HANDLE_VALUE;

void closeLookedAtDevice() {
  if (lookedAtDevice != INVALID_HANDLE_VALUE) CloseHandle(lookedAtDevice);
  lookedAtDevice = INVALID_HANDLE_VALUE;
}

// Makes the output new in place of the old output `name`, which is removed by its name alone:
// a new file under a name of its own beside it (GetTempFileNameA, which refuses a name that is
// there), then moved over the old output's name (MoveFileExA). DeleteFile and a create would do
// the same on Windows, but wine shows a Unix symbolic link as the file it leads to, and deletes
// that file for a DeleteFile of the link's name; a move over the name replaces the link itself.
// Windows refuses to delete a read-only file even for an administrator; so does this, so that
// no host (wine run as root) lets one past the attribute.
int replaceOutput(const char* name, HostHandle& handle) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return failureForWindowsError(ERROR_ACCESS_DENIED);
  }
  char folder[MAX_PATH];
  std::size_t end = 0;
  for (std::size_t at = 0; name[at] != '\0' && at < sizeof folder - 1; ++at) {
    folder[at] = name[at];
    if (name[at] == '\\' || name[at] == '/' || name[at] == ':') end = at + 1;
  }
  if (end == 0) folder[end++] = '.';
  folder[end] = '\0';
  char made[MAX_PATH];
  if (GetTempFileNameA(folder, "dbc", 0, made) == 0) return lastFailure();
  // The move renames a file this handle holds open, so the handle shares deletion.
  const HANDLE file = CreateFileA(made, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  int failure = file == INVALID_HANDLE_VALUE ? lastFailure() : 0;
  if (failure == 0 && !MoveFileExA(made, name, MOVEFILE_REPLACE_EXISTING)) failure = lastFailure();
  if (failure != 0) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileA(made);  // a file of this run's own, never a link
    return failure;
  }
  handle = fromHandle(file);
  return 0;
}

// The console screen: the visible window of the console buffer, in the colours
// of the cell that was under the cursor at the start.
struct Display {
  HANDLE screen = INVALID_HANDLE_VALUE;
  SMALL_RECT window{0, 0, kDefaultDisplayColumns - 1, kDefaultDisplayRows - 1};
  WORD colours = kDefaultColours;
  // What the program changed, put back on the way out.
  DWORD originalMode = 0;
  WORD originalAttributes = kDefaultColours;
  bool changed = false;
};

// The display of this run, from hostOpenDisplay on.
Display display;

// Where the console's cursor is now, in buffer coordinates.
COORD cursorOf(const Display& d) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(d.screen, &info)) return COORD{d.window.Left, d.window.Top};
  return info.dwCursorPosition;
}

// Blanks `count` cells from `at` in the display's colours.
void blank(const Display& d, COORD at, DWORD count) {
  DWORD done = 0;
  FillConsoleOutputCharacterA(d.screen, kBlank, count, at, &done);
  FillConsoleOutputAttribute(d.screen, d.colours, count, at, &done);
}

// Moves the window's rows up by one and blanks its last row, as DOS scrolled its screen.
void scrollWindowUp(const Display& d) {
  const SHORT width = static_cast<SHORT>(d.window.Right - d.window.Left + 1);
  if (d.window.Bottom > d.window.Top) {
    const SMALL_RECT below{d.window.Left, static_cast<SHORT>(d.window.Top + 1), d.window.Right, d.window.Bottom};
    CHAR_INFO fill;
    fill.Char.AsciiChar = kBlank;
    fill.Attributes = d.colours;
    ScrollConsoleScreenBufferA(d.screen, &below, &d.window, COORD{d.window.Left, d.window.Top}, &fill);
  }
  blank(d, COORD{d.window.Left, d.window.Bottom}, static_cast<DWORD>(width));
}

// A line feed: the next row of the window, or the last one after a scroll.
void nextRow(const Display& d) {
  COORD at = cursorOf(d);
  if (at.Y < d.window.Bottom) {
    ++at.Y;
  } else {
    scrollWindowUp(d);
    at.Y = d.window.Bottom;
  }
  SetConsoleCursorPosition(d.screen, at);
}

// A carriage return: the first column of the window.
void firstColumn(const Display& d) {
  COORD at = cursorOf(d);
  at.X = d.window.Left;
  SetConsoleCursorPosition(d.screen, at);
}

// How the console's output code page reads the bytes of a line: from hostOpenDisplay on.
struct CodePage {
  UINT page = CP_OEMCP;
  UINT longest = 1;  // the most bytes one of its characters takes
};

CodePage codePage;

// The console's output code page; the plain lines, with no console, go by the one a console
// would show them in, the OEM code page.
CodePage learnCodePage() {
  CodePage learnt;
  const UINT page = GetConsoleOutputCP();
  learnt.page = page != 0 ? page : GetOEMCP();
  CPINFO info;
  if (GetCPInfo(learnt.page, &info) && info.MaxCharSize > 1) learnt.longest = info.MaxCharSize;
  return learnt;
}

// The first UTF-16 unit of the `size` bytes as one character of the code page, or false
// when they are not exactly one character's bytes.
bool decodes(const char* bytes, UINT size, WCHAR& first) {
  WCHAR wide[2];
  int got = MultiByteToWideChar(codePage.page, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(size), wide, 2);
  // The stateful code pages (ISO 2022 and their kind) take no MB_ERR_INVALID_CHARS.
  if (got == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    got = MultiByteToWideChar(codePage.page, 0, bytes, static_cast<int>(size), wide, 2);
  }
  // One character: one unit, or two for a surrogate pair.
  if (got == 0 || (got == 2 && !IS_HIGH_SURROGATE(wide[0]))) return false;
  first = wide[0];
  return true;
}

// What a console acts on rather than draws: C0, DEL and C1.
bool isControl(WCHAR c) {
  constexpr WCHAR kLastC0 = 0x1F;
  constexpr WCHAR kDel = 0x7F;
  constexpr WCHAR kLastC1 = 0x9F;
  return c <= kLastC0 || (c >= kDel && c <= kLastC1);
}

// A console gives a double-byte character of an East Asian code page two cells, as it
// does a full-width or ideographic character of UTF-8.
int columnsOf(UINT size, WCHAR first) {
  if (size == 1) return 1;
  if (codePage.longest == 2) return 2;
  WORD type = 0;
  if (!IS_HIGH_SURROGATE(first) && GetStringTypeW(CT_CTYPE3, &first, 1, &type) &&
      (type & (C3_FULLWIDTH | C3_IDEOGRAPH)) != 0) {
    return 2;
  }
  return 1;
}

// Puts back the console mode and colours the program found, on its way out.
void restoreDisplay() {
  if (!display.changed) return;
  SetConsoleMode(display.screen, display.originalMode);
  SetConsoleTextAttribute(display.screen, display.originalAttributes);
}

// The break: the callback of the shared code, run on the console's own
// handler thread under the lock that the write-behind holds around each write.
std::atomic<void (*)()> breakAction{nullptr};

// The lock between the break and the write path; it nests, as hostHoldBreak must.
struct BreakLock {
  CRITICAL_SECTION section;
  BreakLock() { InitializeCriticalSection(&section); }
};

// Made before main, so that a hold before the break is armed is safe too.
BreakLock breakLock;
// The thread that runs main, since static initialisation runs on it.
const DWORD mainThread = GetCurrentThreadId();
// Breaks waiting for the lock. A critical section is not fair: without this
// the write path, which takes and leaves the lock for every write, could keep
// a waiting break out until the conversion is over.
std::atomic<int> breaksWaiting{0};
// How deep the lock's owner holds it; changed only by the owner.
std::atomic<int> holdDepth{0};
// Whether the main thread waits in a read of a pipe or a device, which may never be
// answered: a break then ends the program at once, as a second one would.
std::atomic<bool> waitingOnDevice{false};

void enterHold() {
  EnterCriticalSection(&breakLock.section);
  holdDepth.fetch_add(1);
}

void leaveHold() {
  holdDepth.fetch_sub(1);
  LeaveCriticalSection(&breakLock.section);
}

// The console's handler for Ctrl-C and Ctrl-Break: hands them to the shared break; others go on to Windows.
BOOL WINAPI onConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  void (*const action)() = breakAction.load();
  if (action == nullptr) return FALSE;
  breaksWaiting.fetch_add(1);
  enterHold();
  breaksWaiting.fetch_sub(1);
  // No write is under way (the lock is held); the read may never return.
  if (waitingOnDevice.load()) endOnBreak();
  action();
  leaveHold();
  return TRUE;
}

}  // namespace

static_assert(MAX_PATH <= kFileNameCapacity, "the shared name buffer holds every name the host accepts");

std::uint32_t hostLongestName() { return MAX_PATH - 1; }

// --- Process ---------------------------------------------------------------

void hostPrepareProcess() {
  // A drive that is not ready fails the operation instead of asking the user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (usable(GetStdHandle(which))) continue;
    const HANDLE nothing = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (nothing != INVALID_HANDLE_VALUE) SetStdHandle(which, nothing);
  }
}

void hostWriteFailureLine(const char* bytes, std::uint32_t size) {
  writeQuietly(GetStdHandle(STD_OUTPUT_HANDLE), bytes, size);
}

void hostExit(int status) {
  restoreDisplay();
  // From the break's own thread (a second break), the process ends at once,
  // whatever the main thread is doing; ExitProcess would first stop that
  // thread in the middle of its work and shut the process down around it.
  if (GetCurrentThreadId() != mainThread) TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));
}

// --- Files -----------------------------------------------------------------

int hostOpenExisting(const char* name, HostHandle& handle, bool& characterDevice) {
  // Sharing write as well lets a table or index that dBASE holds open be read;
  // a directory is no input.
  return openFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_DIRECTORY,
                  handle, characterDevice);
}

int hostFindOutput(const char* name, OutputFound& found) {
  found = OutputFound{};
  closeLookedAtDevice();
  // A device or a pipe is looked at with the handle that will write it: a named pipe of one
  // instance takes one connection, and a second open would find it busy. A file is not
  // changed by this open; where it is refused (a read-only file, a file held without write
  // sharing), the look below tells what the name leads to all the same.
  HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  DWORD type = file != INVALID_HANDLE_VALUE ? GetFileType(file) : FILE_TYPE_UNKNOWN;
  const bool forWriting = type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
  if (!forWriting) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    // Opened for no access at all, which reaches a file, a folder (with backup semantics)
    // or a device without touching it, and asks nothing of whoever holds it open.
    file = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND) return failureForWindowsError(error);
      // Not there, or a symbolic link that leads nowhere, which is replaced.
      if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) found.kind = OutputKind::replaced;
      return 0;
    }
    type = GetFileType(file);
  }
  int failure = 0;
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    found.kind = OutputKind::writtenAsIs;
    // A pipe, like a file, is told by its identity; a character device has no bytes to lose.
    found.identified = type == FILE_TYPE_PIPE && hostIdentify(fromHandle(file), found.identity);
    // Kept for hostCreateOutput where it was opened for writing; one opened for no access is not.
    if (forWriting) {
      lookedAtDevice = file;
      return 0;
    }
  } else {
    found.kind = OutputKind::replaced;
    found.identified = hostIdentify(fromHandle(file), found.identity);
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      failure = failureForWindowsError(ERROR_ACCESS_DENIED);
    }
  }
  CloseHandle(file);
  return failure;
}

int hostCreateOutput(const char* name, const OutputFound& found, HostHandle& handle, bool& characterDevice) {
  handle = HostHandle{};
  characterDevice = false;
  if (found.kind == OutputKind::writtenAsIs) {
    if (lookedAtDevice != INVALID_HANDLE_VALUE) {
      characterDevice = GetFileType(lookedAtDevice) == FILE_TYPE_CHAR;
      handle = fromHandle(lookedAtDevice);
      lookedAtDevice = INVALID_HANDLE_VALUE;
      return 0;
    }
    const int failure =
        openFile(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0, handle, characterDevice);
    if (failure != 0) return failure;
    if (!characterDevice && GetFileType(toHandle(handle)) != FILE_TYPE_PIPE) {
      // Another file was put under the name meanwhile: nothing is written to it.
      CloseHandle(toHandle(handle));
      handle = HostHandle{};
      return failureForWindowsError(ERROR_ACCESS_DENIED);
    }
    return 0;
  }
  closeLookedAtDevice();
  if (found.kind == OutputKind::replaced) return replaceOutput(name, handle);
  return openFile(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, 0, handle, characterDevice);
}

bool hostIdentify(HostHandle handle, FileIdentity& identity) {
  const HANDLE file = toHandle(handle);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  const auto joined = [](DWORD high, DWORD low) { return static_cast<std::uint64_t>(high) << 32 | low; };
  // The last write time counts 100-nanosecond ticks, the host's finest unit.
  const std::uint64_t ticks = joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
  constexpr std::uint64_t kTicksPerSecond = 10000000;
  constexpr std::uint32_t kNanosecondsPerTick = 100;
  identity = FileIdentity{
      .volume = info.dwVolumeSerialNumber,
      .index = joined(info.nFileIndexHigh, info.nFileIndexLow),
      .size = joined(info.nFileSizeHigh, info.nFileSizeLow),
      .modifiedSeconds = static_cast<std::int64_t>(ticks / kTicksPerSecond),
      .modifiedNanoseconds = static_cast<std::uint32_t>(ticks % kTicksPerSecond) * kNanosecondsPerTick,
      .regular = GetFileType(file) == FILE_TYPE_DISK && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0};
  return true;
}

int hostRead(HostHandle handle, std::uint8_t* out, std::uint32_t size, std::uint32_t& got) {
  DWORD n = 0;
  got = 0;
  // A disk answers every read; a pipe or a device may keep it waiting for ever.
  const bool slow = GetFileType(toHandle(handle)) != FILE_TYPE_DISK;
  if (slow) waitingOnDevice.store(true);
  const BOOL read = ReadFile(toHandle(handle), out, size, &n, nullptr);
  if (slow) waitingOnDevice.store(false);
  if (!read) {
    const DWORD error = GetLastError();
    // A pipe whose writer has gone has ended, as a file does.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return failureForWindowsError(error);
  }
  got = n;
  return 0;
}

int hostWrite(HostHandle handle, const std::uint8_t* bytes, std::uint32_t size, std::uint32_t& written) {
  DWORD n = 0;
  written = 0;
  if (!WriteFile(toHandle(handle), bytes, size, &n, nullptr)) return lastFailure();
  written = n;
  return 0;
}

int hostSeek(HostHandle handle, std::uint32_t offset) {
  const HANDLE file = toHandle(handle);
  // A pipe has no position; SetFilePointerEx is not defined for one.
  if (GetFileType(file) == FILE_TYPE_PIPE) return failureForWindowsError(ERROR_SEEK);
  // The 64-bit distance from the unsigned offset: never negative, even from 2 GiB on.
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file, distance, nullptr, FILE_BEGIN)) return lastFailure();
  return 0;
}

int hostClose(HostHandle handle, Direction direction) {
  // CloseHandle tells no read fault from a write fault: its errors are the table's alone.
  (void)direction;
  if (!CloseHandle(toHandle(handle))) return lastFailure();
  return 0;
}

// --- Break -----------------------------------------------------------------

void hostArmBreak(void (*onBreak)()) {
  breakAction.store(onBreak);
  SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

void hostHoldBreak() {
  // A fresh hold lets a waiting break go first; a nested one (the lock's owner
  // holds it already) must not wait, or the owner would wait for itself.
  while (holdDepth.load() == 0 && breaksWaiting.load() != 0) Sleep(1);
  enterHold();
}

void hostReleaseBreak() { leaveHold(); }

// --- Display ---------------------------------------------------------------

bool hostOpenDisplay(int& columns, int& rows) {
  display = Display{};
  codePage = learnCodePage();
  columns = kDefaultDisplayColumns;
  rows = kDefaultDisplayRows;
  // The console itself, whatever stdout and stderr have been redirected to.
  display.screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (display.screen == INVALID_HANDLE_VALUE) return false;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(display.screen, &info)) {
    display.window = info.srWindow;
    columns = info.srWindow.Right - info.srWindow.Left + 1;
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    display.originalAttributes = info.wAttributes;
    WORD cell = info.wAttributes;
    DWORD read = 0;
    ReadConsoleOutputAttribute(display.screen, &cell, 1, info.dwCursorPosition, &read);
    display.colours = static_cast<WORD>((read == 1 ? cell : info.wAttributes) & ~kBlinkBit);
  }
  // The shared console wraps by itself after the last column; the console must not wrap again.
  if (GetConsoleMode(display.screen, &display.originalMode)) {
    display.changed = true;
    SetConsoleMode(display.screen, ENABLE_PROCESSED_OUTPUT);
  }
  SetConsoleTextAttribute(display.screen, display.colours);
  return true;
}

DisplayedCharacter hostMeasureCharacter(const char* bytes, std::uint32_t size) {
  // The shortest run of bytes that is one character of the code page is that character.
  for (UINT length = 1; length <= codePage.longest && length <= size; ++length) {
    WCHAR first = 0;
    if (!decodes(bytes, length, first)) continue;
    if (isControl(first)) return {.size = length, .drawn = false};
    return {.size = length, .columns = columnsOf(length, first)};
  }
  return {.size = 1, .drawn = false};
}

void hostClearDisplay() {
  const SHORT width = static_cast<SHORT>(display.window.Right - display.window.Left + 1);
  for (SHORT row = display.window.Top; row <= display.window.Bottom; ++row) {
    blank(display, COORD{display.window.Left, row}, static_cast<DWORD>(width));
  }
  SetConsoleCursorPosition(display.screen, COORD{display.window.Left, display.window.Top});
}

void hostPlaceCursor(int column, int row) {
  SetConsoleCursorPosition(display.screen, COORD{static_cast<SHORT>(display.window.Left + column - 1),
                                                 static_cast<SHORT>(display.window.Top + row - 1)});
}

void hostWriteDisplay(const char* bytes, std::uint32_t size) {
  std::uint32_t at = 0;
  while (at < size) {
    if (is(bytes[at], kCarriageReturn)) {
      firstColumn(display);
      ++at;
    } else if (is(bytes[at], kLineFeed)) {
      nextRow(display);
      ++at;
    } else {
      std::uint32_t end = at;
      while (end < size && !is(bytes[end], kCarriageReturn) && !is(bytes[end], kLineFeed)) ++end;
      DWORD written = 0;
      WriteConsoleA(display.screen, bytes + at, end - at, &written, nullptr);
      at = end;
    }
  }
}

void hostDiscardTypedKeys() {
  const HANDLE keyboard = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  if (keyboard == INVALID_HANDLE_VALUE) return;
  FlushConsoleInputBuffer(keyboard);
  CloseHandle(keyboard);
}

// A Windows text line ends with CR LF: each LF of the console's lines goes out
// with a CR before it, in few writes, so that a log of them reads as Windows text.
void hostWritePlain(const char* bytes, std::uint32_t size) {
  const HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
  char out[512];
  std::uint32_t used = 0;
  for (std::uint32_t at = 0; at < size; ++at) {
    if (used + 2 > sizeof out) {
      writeQuietly(stream, out, used);
      used = 0;
    }
    if (is(bytes[at], kLineFeed)) out[used++] = static_cast<char>(kCarriageReturn);
    out[used++] = bytes[at];
  }
  writeQuietly(stream, out, used);
}

}  // namespace frame
