// The host interface: the few operating-system services the frame needs, with
// no operating-system header in it. Each host implements it in files of its own,
// which frame/CMakeLists.txt chooses: Linux in host_linux.cc, with its errno table
// in host_linux_errors.cc; Windows in host_windows.cc, with host_windows_errors.cc;
// DOS in host_dos.cc, with its start and C routines in host_dos_start.cc and the
// logic that calls neither DOS nor the BIOS in host_dos_errors, host_dos_screen,
// host_dos_command_tail, host_dos_devices and host_dos_break. Linux and Windows
// take their file buffers from static_buffers.cc. The buffers, the DOS rules and
// the failure rule above this seam are shared; frame/README.md maps each rule
// that crosses it to its files.
#pragma once

#include <cstdint>

#include "failure.h"  // Direction
#include "file_identity.h"

namespace frame {

// An open file, display or stream of the host: a descriptor on Linux, a HANDLE
// on Windows, a DOS file handle. Only the host's files look inside.
struct HostHandle {
  std::intptr_t value = -1;
};

// Whether `handle` names an open file.
inline bool isOpen(HostHandle handle) { return handle.value != -1; }

// The size of the shared code's name buffers, NUL included: 4096 (frame/CMakeLists.txt),
// or what the host's toolchain file sets (cmake/dos-com.cmake: 80).
inline constexpr std::uint32_t kFileNameCapacity = FRAME_HOST_FILE_NAME_CAPACITY;
// The longest file name, in bytes, that the host accepts whole (NUL not counted).
// A longer name is a missing input.
std::uint32_t hostLongestName();

// Whether a code address is already the program's offset in its one segment
// (DOS), so that a call site's location is its true address; elsewhere it is
// measured from an anchor in the program.
inline constexpr bool kHostAddressesAreOffsets = FRAME_HOST_ADDRESSES_ARE_OFFSETS != 0;

// --- Process ---------------------------------------------------------------

// Makes the process safe to run before anything else is opened. Linux: standard
// streams 0 to 2 open (on /dev/null when closed), a broken pipe and the file
// size limit failing the write that meets them instead of ending the program.
// Windows: closed standard handles on NUL, and a drive that is not ready failing
// the call rather than asking the user. DOS: device errors answered "fail" (int 24h),
// and DOS's own end of the program led past the vectors the program takes.
void hostPrepareProcess();

// Writes the failure line to the standard output stream, byte for byte (no
// text-mode translation), ignoring errors.
void hostWriteFailureLine(const char* bytes, std::uint32_t size);

// Ends the process at once with `status`: the only way out of a program.
[[noreturn]] void hostExit(int status);

// --- Files -----------------------------------------------------------------
// Every call returns 0 or a failure number (the host's error table).

// Opens an existing file that is not a directory for reading, with the host's
// DOS-style lookup (Linux: exact name, else the first regular file in byte
// order whose name matches when ASCII case is ignored; the file systems of
// Windows and DOS ignore letter case themselves).
int hostOpenExisting(const char* name, HostHandle& handle, bool& characterDevice);

// Opens or creates `name` for writing with ordinary attributes WITHOUT
// emptying it, so that its identity can be checked before a byte changes.
int hostOpenForWriting(const char* name, HostHandle& handle, bool& characterDevice);

// What the host tells of an open file, for sameFile and sameContent (Linux:
// fstat; Windows: GetFileInformationByHandle; DOS: the device word, the size
// and the date and time, with no numbers). False when it cannot be told.
bool hostIdentify(HostHandle handle, FileIdentity& identity);

// Reads up to `size` bytes from the start of an open input into `out`, `got`
// of them, and leaves its position where it was. False when they cannot be read.
bool hostReadStart(HostHandle handle, std::uint8_t* out, std::uint32_t size, std::uint32_t& got);

// The same for a file opened by hostOpenForWriting under `name`, whose handle
// may be for writing alone: read through `name` again, where that leads to the
// same file. Changes nothing.
bool hostReadOutputStart(HostHandle handle, std::uint8_t* out, std::uint32_t size, std::uint32_t& got,
                         const char* name);

// Empties a file opened by hostOpenForWriting under `name`. A host may make it
// anew under that name, with a new `handle` (DOS does: its create empties a file
// on every drive, where a write of 0 bytes cuts one only on some).
int hostTruncate(HostHandle& handle, const char* name);

// Reads up to `size` bytes into `out`; `got` is 0 only at the end of the file.
int hostRead(HostHandle handle, std::uint8_t* out, std::uint32_t size, std::uint32_t& got);

// One write of up to `size` bytes; `written` says how many the host wrote,
// which may be fewer (0 with no error: the shared loop makes that 101).
int hostWrite(HostHandle handle, const std::uint8_t* bytes, std::uint32_t size, std::uint32_t& written);

// Sets the position to `offset` bytes from the start, as an unsigned 32-bit
// offset: never negative, whatever the host's own offset type (Linux's off_t
// and Windows' LARGE_INTEGER are signed 64-bit; DOS takes the 32 bits in CX:DX).
int hostSeek(HostHandle handle, std::uint32_t offset);

// Closes; `direction` decides whether a device error is a read or a write fault.
int hostClose(HostHandle handle, Direction direction);

// --- Buffers ---------------------------------------------------------------

// The memory of the sequential files' read-ahead and write-behind: `slots` buffers (at
// most kHostBufferSlots, sequential_file.h) of `slotSize` bytes each, one after another
// from `bytes`, each a whole number of the writer's hand-ons (kWriterBufferSize bytes
// each). Linux and Windows keep a static array of kHostBufferSlots buffers of the build
// option FRAME_HOST_BUFFER_SIZE (frame/static_buffers.cc); DOS gives each program all
// that its one segment leaves, split among the files it buffers (two; tagprg, whose index
// is read in blocks, one: cmake/dos-com.cmake), so that it makes as few DOS calls as it can.
struct HostBuffers {
  std::uint8_t* bytes = nullptr;
  std::uint32_t slotSize = 0;
  int slots = 0;
};
HostBuffers hostBuffers();

// --- Break -----------------------------------------------------------------

// Arms the user break: each break calls `onBreak`, with the break held (below).
// Linux: SIGINT. Windows: CTRL_C_EVENT or CTRL_BREAK_EVENT, on the console's own
// thread. DOS: Ctrl-Break (int 1Bh) only raises a flag, which the end of a console
// write delivers (host_dos_break.h); DOS's own Ctrl-C (int 23h), which comes inside
// a DOS call, ends the program there through endOnBreak (console.h).
void hostArmBreak(void (*onBreak)());

// Between hold and release the break handler cannot run: the write-behind
// wraps each write and its bookkeeping in it, so that a push from the handler
// never repeats or skips bytes. Nests. Linux blocks SIGINT, Windows takes a lock
// that the break's thread takes too; DOS holds nothing, as its handler pushes nothing.
void hostHoldBreak();
void hostReleaseBreak();

// --- Display ---------------------------------------------------------------

// The display's size where the host cannot tell it: DOS's text screen.
inline constexpr int kDefaultDisplayColumns = 80;
inline constexpr int kDefaultDisplayRows = 25;

// The bit of a cell's colours that made the DOS screen blink (on Windows' console,
// the bright background): the program's text never has it.
inline constexpr std::uint8_t kBlinkBit = 0x80;

// Opens the display the program is attached to (Linux /dev/tty, Windows
// CONOUT$, DOS the BIOS text screen, which is always there) and gives its size
// (80 x 25 when unknown); false when there is none. It also learns how the display,
// or the plain lines' reader, takes the bytes of a line (hostMeasureCharacter, below).
bool hostOpenDisplay(int& columns, int& rows);

// One character of a console line as the display takes it.
struct DisplayedCharacter {
  std::uint32_t size = 1;  // the bytes of the line it is made of
  int columns = 1;         // the columns it takes when drawn: 0 (a combining mark), 1, or 2 (a wide one)
  bool drawn = true;       // false: the display would act on it (a control) or cannot read it
};

// The character that begins the `size` bytes at `bytes` (size above 0), as the display
// would take it: a character it would act on rather than draw (C0, DEL, C1) is not drawn,
// nor is a byte that begins no character of its encoding, which is measured alone.
// Linux: the locale (mbrtowc, iswprint, wcwidth), the environment's character type,
// taken once at the first byte beyond ASCII, which every locale reads as ASCII. Windows:
// the console's output code page, where a character maps to a control or to none. DOS:
// every byte is drawn, in a column of its own, since the BIOS draws each as a glyph.
DisplayedCharacter hostMeasureCharacter(const char* bytes, std::uint32_t size);

// Blanks the display in its colours; the cursor goes to the top left.
void hostClearDisplay();

// Puts the cursor at the 1-based column and row, which the caller has checked.
void hostPlaceCursor(int column, int row);

// Writes characters at the cursor: CR LF, which moves to column 1 of the next row,
// scrolling up one row below the last, and characters to draw: the console hands no
// other character that hostMeasureCharacter says is not drawn. It does its own
// wrapping, never inside a character, so the host must not wrap.
void hostWriteDisplay(const char* bytes, std::uint32_t size);

// Discards the keys typed ahead.
void hostDiscardTypedKeys();

// Writes to the standard error stream, for the console lines when there is no
// display. The console ends each line with LF; the host writes the line end of
// its own text files for it (Linux: LF; Windows: CR LF; DOS always has its display).
void hostWritePlain(const char* bytes, std::uint32_t size);

}  // namespace frame
