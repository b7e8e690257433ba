// The DOS host of host.h: files through int 21h, the display through the
// BIOS (int 10h), Ctrl-Break (int 1Bh), DOS's own Ctrl-C (int 23h), device
// errors answered "fail" (int 24h), and the one way out, which gives back
// every interrupt vector the program hooked.
#include <cstdint>

#include "console.h"
#include "format.h"
#include "host.h"
#include "host_dos_break.h"
#include "host_dos_devices.h"
#include "host_dos_errors.h"
#include "host_dos_screen.h"
#include "host_dos_test_points.h"
#include "script_writer.h"

namespace frame {
namespace {

// The test points (host_dos_test_points.h) are called in a test build alone, so
// that the programs' own builds hold none of them (cmake/dos.cmake).
constexpr bool kTestPoints = FRAME_DOS_TEST_POINTS;
// A DOS path: drive, 64 bytes of directory and an 8.3 name, 79 in all.
constexpr std::uint32_t kLongestDosName = 79;
static_assert(kLongestDosName < kFileNameCapacity, "the shared name buffer holds every name the host accepts");
// The most bytes one int 21h read or write is asked for.
constexpr std::uint32_t kMostPerCall = 0xFE00;

constexpr std::uint16_t kStandardOutput = 1;
constexpr std::uint16_t kStandardError = 2;
// Open (3Dh) for reading only, denying nothing to others: dBASE may hold the table open.
constexpr std::uint16_t kOpenReadDenyNone = 0x3D40;
// Open (3Dh) for writing, denying nothing: a device under the output's name.
constexpr std::uint16_t kOpenWriteDenyNone = 0x3D41;
// Create new (5Bh): refuses a name that is there, where the create (3Ch) would empty it.
constexpr std::uint16_t kCreateNew = 0x5B00;
constexpr std::uint16_t kDeleteFile = 0x4100;
constexpr std::uint16_t kClose = 0x3E00;
constexpr std::uint16_t kRead = 0x3F00;
constexpr std::uint16_t kWrite = 0x4000;
constexpr std::uint16_t kSeekFromStart = 0x4200;
constexpr std::uint16_t kDeviceInformation = 0x4400;
// DOS hands out file handles below 256; the devices read as empty among them are marked, one bit each.
constexpr int kHandleMarks = 256;
constexpr std::uint16_t kExit = 0x4C00;
constexpr std::uint16_t kSetVector = 0x2500;
constexpr std::uint16_t kGetVector = 0x3500;
constexpr std::uint16_t kOrdinaryAttributes = 0;

constexpr std::uint8_t kCtrlBreakVector = 0x1B;
constexpr std::uint8_t kCtrlCVector = 0x23;
constexpr std::uint8_t kCriticalErrorVector = 0x24;
// The terminate address (int 22h) in the program segment prefix: offset, then segment.
constexpr std::uintptr_t kTerminateAddress = 0x0A;

constexpr std::uint16_t kVideoSetMode = 0x0000;
constexpr std::uint16_t kVideoColourText = 0x0003;  // 80 x 25 colour text
constexpr std::uint16_t kVideoPlaceCursor = 0x0200;
constexpr std::uint16_t kVideoScrollUp = 0x0600;    // AL rows; 0 blanks the window
constexpr std::uint16_t kVideoReadCell = 0x0800;
constexpr std::uint16_t kVideoWriteCell = 0x0900;
constexpr std::uint16_t kVideoGetMode = 0x0F00;

// The registers of a DOS or BIOS call.
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
};

// The offset of `p` in the program's one segment, for DS:DX.
std::uint16_t offsetOf(const void* p) { return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p)); }

std::uint16_t handleOf(HostHandle handle) { return static_cast<std::uint16_t>(handle.value); }

// Each file buffer is a whole number of sectors, which DOS moves straight between
// the disk and the buffer, and of the writer's hand-ons.
constexpr std::uint32_t kSector = 512;
constexpr std::uint32_t kBufferUnit = kWriterBufferSize > kSector ? kWriterBufferSize : kSector;
static_assert(kBufferUnit % kSector == 0 && kBufferUnit % kWriterBufferSize == 0,
              "a file buffer holds whole sectors and whole hand-ons");

// The bytes one int 21h read or write is asked for, of the `size` wanted.
std::uint16_t perCall(std::uint32_t size) {
  return static_cast<std::uint16_t>(size > kMostPerCall ? kMostPerCall : size);
}

}  // namespace
}  // namespace frame

// What a hooked vector held, as DOS keeps a far address (offset, then
// segment), and whether it is hooked now.
struct SavedVector {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
  std::uint16_t hooked = 0;
};

// The room that cmake/toolchains/dos-com.ld leaves between the program's .bss and its stack.
extern "C" std::uint8_t __buffer_pool_start[];
extern "C" std::uint8_t __buffer_pool_end[];
// The number of files the program buffers, whose address the link sets (cmake/toolchains/dos-com.cmake gives it).
extern "C" std::uint8_t __buffer_slots[];

// Used by the handlers below, which reach them through CS.
extern "C" {
volatile std::uint8_t dosBreakRaised = 0;
volatile std::uint8_t dosCriticalError = 0xFF;  // none
volatile SavedVector dosSavedCtrlBreak;
// The terminate address that DOS put in the prefix: where the parent goes on.
volatile std::uint16_t dosParentReturn[2];
void dosOnCtrlBreak();
void dosOnCtrlC();
void dosOnCriticalError();
void dosOnTerminate();
[[noreturn]] void dosEndOnCtrlC();
}

// Ctrl-Break comes from the keyboard interrupt, at any moment and with any DS:
// it only raises the flag. A device error comes on DOS's own stack: the
// handler keeps its code (the low byte of DI) and answers "fail" (AL = 3),
// so that DOS fails the call instead of asking the user. DOS's own Ctrl-C
// comes on the program's stack inside the DOS call, where DOS may be called.
// DOS's own end of the program comes on the parent's stack, after DOS has
// given back 23h and 24h: Ctrl-Break is given back too, then the parent goes on.
asm(R"(
    .text
    .globl dosOnCtrlBreak, dosOnCtrlC, dosOnCriticalError, dosOnTerminate
dosOnCtrlBreak:
    movb   $1, %cs:dosBreakRaised
    iretw
dosOnCriticalError:
    pushw  %ax
    movw   %di, %ax
    movb   %al, %cs:dosCriticalError
    popw   %ax
    movb   $3, %al
    iretw
dosOnCtrlC:
    cld
    calll  dosEndOnCtrlC
dosOnTerminate:
    cmpw   $0, %cs:dosSavedCtrlBreak+4
    je     1f
    pushw  %ds
    pushw  %dx
    pushw  %ax
    ldsw   %cs:dosSavedCtrlBreak, %dx
    movw   $0x251B, %ax
    int    $0x21
    popw   %ax
    popw   %dx
    popw   %ds
1:
    ljmpw  *%cs:dosParentReturn
)");

namespace frame {
namespace {

// int 21h; true when DOS failed the call (the carry), with its code in AX.
bool callDos(Registers& r) {
  bool carry;
  asm volatile("int $0x21" : "=@ccc"(carry), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx) : : "memory");
  return carry;
}

// int 10h. Some BIOSes lose BP, SI, DI or DS in a scroll; they are kept here.
void callVideo(Registers& r) {
  asm volatile(
      "pushl %%ebp\n\tpushl %%esi\n\tpushl %%edi\n\tpushw %%ds\n\t"
      "int $0x10\n\t"
      "popw %%ds\n\tpopl %%edi\n\tpopl %%esi\n\tpopl %%ebp"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
      :
      : "memory", "cc");
}

// The failure number of the DOS call that failed with `r`, and of the device
// error the handler met during it.
int failureOf(const Registers& r) {
  const int critical = dosCriticalError == 0xFF ? kNoCriticalError : dosCriticalError;
  return failureForDosError(r.ax, critical);
}

// A file call: the device error of an earlier call is forgotten first.
bool callDosFile(Registers& r) {
  dosCriticalError = 0xFF;
  return callDos(r);
}

// Writes all of `size` bytes to `handle`, giving up quietly at the first refusal.
void writeQuietly(std::uint16_t handle, const char* bytes, std::uint32_t size) {
  while (size > 0) {
    Registers r;
    r.ax = kWrite;
    r.bx = handle;
    r.cx = perCall(size);
    r.dx = offsetOf(bytes);
    if (callDos(r) || r.ax == 0) return;
    bytes += r.ax;
    size -= r.ax;
  }
}

// Which open handles are devices that read as empty (dosDeviceReadsAsEmpty):
// DOS reads nothing from NUL, but DOSBox hands a read of NUL, PRN, LPT1 or
// COM1 every byte it asks for, which would make such an input endless, and a
// real port would wait for bytes that never come, so the host reads nothing
// from them itself. CON is read, as the keyboard.
std::uint8_t emptyDevices[kHandleMarks / 8];

// Whether reads of `handle` give nothing.
bool readsAsEmpty(std::uint16_t handle) {
  return handle < kHandleMarks && (emptyDevices[handle / 8] >> (handle % 8) & 1) != 0;
}

// Whether the open `handle` is a character device (CON, NUL, PRN ...),
// whatever its name's extension; notes whether it reads as empty.
bool isCharacterDevice(std::uint16_t handle) {
  Registers r;
  r.ax = kDeviceInformation;
  r.bx = handle;
  const bool known = !callDos(r);
  if (handle < kHandleMarks) {
    const auto bit = static_cast<std::uint8_t>(1 << (handle % 8));
    emptyDevices[handle / 8] = static_cast<std::uint8_t>(known && dosDeviceReadsAsEmpty(r.dx)
                                                             ? emptyDevices[handle / 8] | bit
                                                             : emptyDevices[handle / 8] & ~bit);
  }
  return known && isDosCharacterDevice(r.dx);
}

// Moves `handle` by int 21h 42h (`how` in AX) to `offset`, and `at` to the new
// position; gives 0 or the failure number.
int moveFile(std::uint16_t handle, std::uint16_t how, std::uint32_t offset, std::uint32_t& at) {
  Registers r;
  r.ax = how;
  r.bx = handle;
  r.cx = static_cast<std::uint16_t>(offset >> 16);
  r.dx = static_cast<std::uint16_t>(offset);
  if (callDosFile(r)) return failureOf(r);
  at = static_cast<std::uint32_t>(r.dx) << 16 | r.ax;
  return 0;
}

// Opens or creates a file with the call in `r`; gives 0 or the failure number.
int openWith(Registers& r, HostHandle& handle, bool& characterDevice) {
  handle = HostHandle{};
  if (callDosFile(r)) return failureOf(r);
  characterDevice = isCharacterDevice(r.ax);
  handle = HostHandle{r.ax};
  return 0;
}

// --- Vectors ---

SavedVector savedCtrlC;
SavedVector savedCriticalError;

// An interrupt vector the program hooks, and where it keeps what it held before.
struct HookedVector {
  std::uint8_t number;
  volatile SavedVector& saved;
};

HookedVector ctrlBreak{kCtrlBreakVector, dosSavedCtrlBreak};
HookedVector ctrlC{kCtrlCVector, savedCtrlC};
HookedVector criticalError{kCriticalErrorVector, savedCriticalError};

std::uint16_t codeSegment() {
  std::uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// Sets `number` to segment:offset (int 21h AH=25h takes it in DS:DX).
void setVector(std::uint8_t number, std::uint16_t segment, std::uint16_t offset) {
  asm volatile("pushw %%ds\n\tmovw %%cx, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(static_cast<std::uint16_t>(kSetVector | number)), "c"(segment), "d"(offset)
               : "cc", "memory");
}

// Points `vector` at `handler`, keeping what it held (int 21h AH=35h gives it in ES:BX; ES is kept).
void hook(HookedVector& vector, void (*handler)()) {
  std::uint16_t offset;
  std::uint16_t segment;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%cx\n\tpopw %%es"
               : "=b"(offset), "=c"(segment)
               : "a"(static_cast<std::uint16_t>(kGetVector | vector.number))
               : "cc");
  vector.saved.offset = offset;
  vector.saved.segment = segment;
  vector.saved.hooked = 1;
  setVector(vector.number, codeSegment(), offsetOf(reinterpret_cast<const void*>(handler)));
}

// DOS gives back 23h and 24h from the prefix at the exit, but not 1Bh: all
// three are given back here, on every way out of the program's own.
void giveBack(HookedVector& vector) {
  if (vector.saved.hooked == 0) return;
  setVector(vector.number, vector.saved.segment, vector.saved.offset);
  vector.saved.hooked = 0;
}

// DOS itself may end the program too: a device error whose "fail" DOS does
// not allow becomes its "abort". DOS then jumps to the terminate address in
// the prefix, which leads through dosOnTerminate, giving back Ctrl-Break.
volatile std::uint16_t* terminateAddress() {
  auto* address = reinterpret_cast<volatile std::uint16_t*>(kTerminateAddress);
  asm("" : "+r"(address));  // an address in the prefix, below every object of the program
  return address;
}

bool terminationHooked = false;

void hookTermination() {
  volatile std::uint16_t* address = terminateAddress();
  dosParentReturn[0] = address[0];
  dosParentReturn[1] = address[1];
  address[0] = offsetOf(reinterpret_cast<const void*>(&dosOnTerminate));
  address[1] = codeSegment();
  terminationHooked = true;
}

void unhookTermination() {
  if (!terminationHooked) return;
  volatile std::uint16_t* address = terminateAddress();
  address[0] = dosParentReturn[0];
  address[1] = dosParentReturn[1];
  terminationHooked = false;
}

[[noreturn]] void exitProgram(int status) {
  unhookTermination();
  giveBack(ctrlBreak);
  giveBack(ctrlC);
  giveBack(criticalError);
  Registers r;
  r.ax = static_cast<std::uint16_t>(kExit | static_cast<std::uint8_t>(status));
  callDos(r);
  __builtin_unreachable();
}

// --- Break ---

void (*breakAction)() = nullptr;
// Whether the raised flag has been delivered to the shared break.
bool breakDelivered = false;

// The flag of a Ctrl-Break goes to the shared break at the end of a console
// write, never from the keyboard interrupt, where DOS must not be called.
void deliverBreak() {
  if (breakAction != nullptr && breakToDeliver(dosBreakRaised, breakDelivered)) breakAction();
}

// --- Display ---

DosScreen screen;
std::uint8_t videoPage = 0;

void placeHardwareCursor() {
  Registers r;
  r.ax = kVideoPlaceCursor;
  r.bx = static_cast<std::uint16_t>(videoPage << 8);
  r.dx = static_cast<std::uint16_t>((screen.row << 8) | screen.column);
  callVideo(r);
}

// Scrolls (rows 1 and up) or blanks (rows 0) the whole screen in its colours.
void scrollScreen(std::uint8_t rows) {
  Registers r;
  r.ax = static_cast<std::uint16_t>(kVideoScrollUp | rows);
  r.bx = static_cast<std::uint16_t>(screen.colours << 8);
  r.dx = static_cast<std::uint16_t>(((screen.rows - 1) << 8) | (screen.columns - 1));
  callVideo(r);
}

void drawCharacter(std::uint8_t c) {
  Registers r;
  r.ax = static_cast<std::uint16_t>(kVideoWriteCell | c);
  r.bx = static_cast<std::uint16_t>((videoPage << 8) | screen.colours);
  r.cx = 1;
  callVideo(r);
}

// The BIOS data area's column count (40:4Ah) and last row (40:84h).
void readScreenSize(std::uint16_t& columns, std::uint8_t& lastRow) {
  std::uint16_t row;
  asm volatile("movw $0x40, %%ax\n\tmovw %%ax, %%fs\n\tmovw %%fs:0x4a, %%ax\n\tmovzbw %%fs:0x84, %%dx"
               : "=a"(columns), "=d"(row));
  lastRow = static_cast<std::uint8_t>(row);
}

}  // namespace
}  // namespace frame

// DOS's own Ctrl-C, noticed during a DOS call: the program ends there, with
// what had been handed on to the output in the file, as a stop leaves it.
void dosEndOnCtrlC() { frame::endOnBreak(); }

namespace frame {

std::uint32_t hostLongestName() { return kLongestDosName; }

// --- Process ---------------------------------------------------------------

void hostPrepareProcess() {
  hookTermination();
  hook(criticalError, dosOnCriticalError);
}

void hostWriteFailureLine(const char* bytes, std::uint32_t size) { writeQuietly(kStandardOutput, bytes, size); }

void hostExit(int status) { exitProgram(status); }

// --- Files -----------------------------------------------------------------

int hostOpenExisting(const char* name, HostHandle& handle, bool& characterDevice) {
  // DOS names are blind to letter case, so the name is looked up as it is.
  Registers r;
  r.ax = kOpenReadDenyNone;
  r.dx = offsetOf(name);
  return openWith(r, handle, characterDevice);
}

int hostFindOutput(const char* name, OutputFound& found) {
  // DOS numbers no files, so nothing is identified: a device is told from a file by the
  // open handle's device word. Opened for writing, changing nothing, so that DOS's own rules
  // refuse what they keep from being written: a read-only file, a folder, a file another
  // program holds, and in DOSBox a host file that its user may not write.
  found = OutputFound{};
  Registers r;
  r.ax = kOpenWriteDenyNone;
  r.dx = offsetOf(name);
  HostHandle handle;
  bool characterDevice = false;
  const int failure = openWith(r, handle, characterDevice);
  if (failure != 0) return failure == kFailureFileNotFound ? 0 : failure;
  found.kind = characterDevice ? OutputKind::writtenAsIs : OutputKind::replaced;
  return hostClose(handle, Direction::other);
}

int hostCreateOutput(const char* name, const OutputFound& found, HostHandle& handle, bool& characterDevice) {
  // DOS's devices are names of every folder, which no file can take: a device found is opened again.
  Registers r;
  r.dx = offsetOf(name);
  if (found.kind == OutputKind::writtenAsIs) {
    r.ax = kOpenWriteDenyNone;
    return openWith(r, handle, characterDevice);
  }
  if (found.kind == OutputKind::replaced) {
    r.ax = kDeleteFile;
    if (callDosFile(r) && failureOf(r) != kFailureFileNotFound) return failureOf(r);
    r.dx = offsetOf(name);
  }
  r.ax = kCreateNew;
  r.cx = kOrdinaryAttributes;
  return openWith(r, handle, characterDevice);
}

bool hostIdentify(HostHandle, FileIdentity&) { return false; }

int hostRead(HostHandle handle, std::uint8_t* out, std::uint32_t size, std::uint32_t& got) {
  if (kTestPoints) dosTestPointBeforeRead();
  got = 0;
  if (readsAsEmpty(handleOf(handle))) return 0;
  Registers r;
  r.ax = kRead;
  r.bx = handleOf(handle);
  r.cx = perCall(size);
  r.dx = offsetOf(out);
  if (callDosFile(r)) return failureOf(r);
  got = r.ax;
  return 0;
}

int hostWrite(HostHandle handle, const std::uint8_t* bytes, std::uint32_t size, std::uint32_t& written) {
  if (kTestPoints && dosTestPointBeforeWrite()) {
    // The test build's drive that is not ready: DOS fails the write after the device-error handler.
    Registers r;
    r.ax = kDosFailOnCriticalError;
    return failureOf(r);
  }
  written = 0;
  // A write of 0 bytes would cut the file at its position.
  if (size == 0) return 0;
  Registers r;
  r.ax = kWrite;
  r.bx = handleOf(handle);
  const std::uint16_t asked = perCall(size);
  r.cx = asked;
  r.dx = offsetOf(bytes);
  if (callDosFile(r)) return failureOf(r);
  written = r.ax;
  // DOS writes fewer bytes than it was asked to only when the disk is full.
  return written < asked ? kFailureDiskFull : 0;
}

int hostSeek(HostHandle handle, std::uint32_t offset) {
  std::uint32_t at = 0;
  return moveFile(handleOf(handle), kSeekFromStart, offset, at);
}

int hostClose(HostHandle handle, Direction) {
  Registers r;
  r.ax = kClose;
  r.bx = handleOf(handle);
  if (callDosFile(r)) return failureOf(r);
  return 0;
}

// --- Buffers ---------------------------------------------------------------

// All the room the program leaves in its segment, split evenly: the larger the
// buffers, the fewer the DOS calls, each of which costs far more than its bytes.
HostBuffers hostBuffers() {
  const auto start = reinterpret_cast<std::uintptr_t>(__buffer_pool_start);
  const auto room = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(__buffer_pool_end) - start);
  const int slots = static_cast<int>(reinterpret_cast<std::uintptr_t>(__buffer_slots));
  return {__buffer_pool_start, room / static_cast<std::uint32_t>(slots) / kBufferUnit * kBufferUnit, slots};
}

// --- Break -----------------------------------------------------------------

void hostArmBreak(void (*onBreak)()) {
  breakAction = onBreak;
  hook(ctrlBreak, dosOnCtrlBreak);
  hook(ctrlC, dosOnCtrlC);
}

// Nothing to hold: the Ctrl-Break handler only raises a flag, and DOS's
// Ctrl-C ends the program from inside a DOS call, before that call's write is
// done and counted, so that its push neither repeats nor skips a byte.
void hostHoldBreak() {}

void hostReleaseBreak() {}

// --- Display ---------------------------------------------------------------

bool hostOpenDisplay(int& columns, int& rows) {
  Registers r;
  r.ax = kVideoGetMode;
  callVideo(r);
  videoPage = static_cast<std::uint8_t>(r.bx >> 8);
  if (!isTextMode(static_cast<std::uint8_t>(r.ax))) {
    r = Registers{};
    r.ax = kVideoSetMode | kVideoColourText;
    callVideo(r);
    videoPage = 0;
  }
  r = Registers{};
  r.ax = kVideoReadCell;
  r.bx = static_cast<std::uint16_t>(videoPage << 8);
  callVideo(r);
  screen = DosScreen{};
  screen.colours = steadyColours(static_cast<std::uint8_t>(r.ax >> 8));
  std::uint16_t biosColumns;
  std::uint8_t biosLastRow;
  readScreenSize(biosColumns, biosLastRow);
  sizeScreen(screen, biosColumns, biosLastRow);
  columns = screen.columns;
  rows = screen.rows;
  return true;
}

// The BIOS draws every byte as a glyph of its character set, control bytes too, and acts on none.
DisplayedCharacter hostMeasureCharacter(const char*, std::uint32_t) { return {}; }

void hostClearDisplay() {
  scrollScreen(0);
  screen.column = 0;
  screen.row = 0;
  placeHardwareCursor();
}

void hostPlaceCursor(int column, int row) {
  screen.column = column - 1;
  screen.row = row - 1;
  placeHardwareCursor();
}

void hostWriteDisplay(const char* bytes, std::uint32_t size) {
  const std::uint32_t breakByte = kTestPoints ? dosTestPointBreakByte(size) : size;
  for (std::uint32_t i = 0; i < size; ++i) {
    const auto c = static_cast<std::uint8_t>(bytes[i]);
    if (i == breakByte) dosTestRaiseCtrlBreak();
    if (c != kCarriageReturn && c != kLineFeed) drawCharacter(c);
    switch (stepCursor(screen, c)) {
      case CursorStep::stay:
        break;
      case CursorStep::scrollPlace:
        scrollScreen(1);
        placeHardwareCursor();
        break;
      case CursorStep::place:
        placeHardwareCursor();
        break;
    }
  }
  deliverBreak();
}

void hostDiscardTypedKeys() {
  // The keyboard buffer holds 15 keys; the bound only guards against a BIOS that never empties.
  for (int i = 0; i < 64; ++i) {
    std::uint16_t ax = 0x0100;
    bool none;
    asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "cc");
    if (none) return;
    ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "cc");
  }
}

void hostWritePlain(const char* bytes, std::uint32_t size) { writeQuietly(kStandardError, bytes, size); }

}  // namespace frame
