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
// or what the host's toolchain file sets (cmake/toolchains/dos-com.cmake: 80).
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

// What stands under an output's name before the create: what the name leads to,
// links followed, as hostFindOutput tells it.
enum class OutputKind : std::uint8_t {
  absent,       // nothing: the output is created new
  replaced,     // a file, or a link to anything but a character device or a pipe:
                // removed by its name, and the output created new in its place
  writtenAsIs,  // a character device or a pipe, or a link to one: opened and written as it is
};

struct OutputFound {
  OutputKind kind = OutputKind::absent;
  // Whether `identity` tells what the name leads to, for the same-file rule. A character
  // device has no bytes to lose and is never told; DOS numbers no files and tells none.
  bool identified = false;
  FileIdentity identity;
};

// Tells what stands under the output's `name`, changing nothing. A folder there, or a
// link to one, is refused (5), and so is what is neither a file, a link, a character
// device nor a pipe (a socket, a block device).
int hostFindOutput(const char* name, OutputFound& found);

// Makes the output `name` that `found` describes, with ordinary attributes, open for
// writing. `replaced`: an old output that the host's rules keep from being written
// (Linux: a file the user may not write; Windows and DOS: the read-only attribute) is
// refused and kept; otherwise it is removed by its name alone (unlink, int 21h 41h; on
// Windows the new file is moved over it), which leaves whatever a link led to as it was.
// The output is created new, refusing a name that is there (O_EXCL, int 21h 5Bh; Windows:
// CREATE_NEW, and GetTempFileName for the file it moves): whatever another program puts
// there meanwhile is never written. `writtenAsIs`: opened for writing as it is, and
// refused (5) unless it still is a character device or a pipe.
int hostCreateOutput(const char* name, const OutputFound& found, HostHandle& handle, bool& characterDevice);

// What the host tells of an open input, for sameFile (Linux: fstat; Windows:
// GetFileInformationByHandle). False when it cannot be told, as on DOS, which numbers no files.
bool hostIdentify(HostHandle handle, FileIdentity& identity);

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
// is read in blocks, one: cmake/toolchains/dos-com.cmake), so that it makes as few DOS calls as it can.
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
