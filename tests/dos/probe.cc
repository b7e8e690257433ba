// PROBE.COM: the DOS tests' helper, run between the programs in a DOSBox or FreeDOS batch.
//   PROBE DUMP FILE   writes the video mode, columns, rows, the cursor's column and
//                     row (from 0), then every text cell (character, attribute) to FILE
//   PROBE PAINT AA    clears the screen to attribute 07 and paints the cell
//                     under the cursor (column 3, row 2) with hex attribute AA
//   PROBE MODE NN     sets video mode hex NN (a graphics mode, for instance)
//   PROBE LINES50     switches 80x25 text to 80x50 (the 8x8 font)
//   PROBE VECTORS F   writes the interrupt vectors 1Bh, 23h and 24h (offset, segment) to F
//   PROBE FILL F N C  creates F and writes N bytes of character C to it, exiting with
//                     the DOS error number of a failed call (101: the disk took fewer)
//   PROBE DEVICE N F  opens N for reading and writes its device information word
//                     (int 21h 4400h) to F, exiting with the DOS error number of a failed call
//   PROBE HOLD [F]    tells the host through qemu's debug console (port E9h) that
//                     the batch waits, then waits for a key: the host reads the
//                     screen and changes disks meanwhile (FreeDOS in qemu only);
//                     with F, first writes the vectors to F as VECTORS does
//   PROBE OPEN MM F P T  holds F open with hex open mode MM (access and sharing)
//                     while it runs program P with command tail T, and exits with
//                     P's status, or with DOS's error number when F or P fails
//   PROBE TIME F      adds the processor's time-stamp counter (8 bytes) to F's end
//   PROBE WAIT N      waits N ticks of the BIOS clock (18.2 a second, at 0040:006C)
//   PROBE COPY F G N  copies F to a new G in reads and writes of N bytes (at most
//                     40 KiB): what DOS alone costs for calls of that size
// It needs nothing but DOS and the BIOS, and exits with 0 when all went well.
#include <stdint.h>

namespace {

// Text video memory of a colour adapter, and the BIOS data area's screen fields.
constexpr uint16_t kTextSegment = 0xB800;
constexpr uint16_t kBiosSegment = 0x40;
constexpr uint16_t kBiosMode = 0x49;
constexpr uint16_t kBiosColumns = 0x4A;
constexpr uint16_t kBiosCursor = 0x50;  // page 0: column, then row
constexpr uint16_t kBiosLastRow = 0x84;
constexpr uint16_t kBiosTicks = 0x6C;

uint8_t biosByte(uint16_t offset) {
  uint8_t value;
  asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tmovb %%es:(%2), %0\n\tpopw %%es"
               : "=q"(value)
               : "r"(kBiosSegment), "r"(uint32_t(offset))
               : "memory");
  return value;
}

// int 21h with AX, BX, CX, DX in and out; true when the carry flag reports a failure.
bool dosCall(uint16_t& ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  bool failed;
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory");
  return failed;
}

void videoCall(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory", "cc");
}

uint16_t offsetOf(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// Each returns 0 or the DOS error number, and 101 for a write that took fewer bytes.
int createFile(const char* name, int& handle) {
  uint16_t ax = 0x3C00;
  if (dosCall(ax, 0, 0, offsetOf(name))) return ax;
  handle = ax;
  return 0;
}

int writeFile(int handle, const void* bytes, uint16_t count) {
  uint16_t ax = 0x4000;
  if (dosCall(ax, uint16_t(handle), count, offsetOf(bytes))) return ax;
  return ax == count ? 0 : 101;
}

// Writes `count` bytes of the text screen from its start, DS pointing at video memory meanwhile.
bool writeScreen(int handle, uint16_t count) {
  bool failed;
  uint16_t ax = 0x4000;
  asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\txorw %%dx, %%dx\n\tint $0x21\n\tpopw %%ds"
               : "=@ccc"(failed), "+a"(ax)
               : "b"(uint16_t(handle)), "r"(kTextSegment), "c"(count)
               : "dx", "memory");
  return !failed && ax == count;
}

void closeFile(int handle) {
  uint16_t ax = 0x3E00;
  dosCall(ax, uint16_t(handle));
}

// The command tail's words, each ended by a 0 written over its separator.
constexpr int kMaxWords = 5;
// Where each word starts in the tail, for OPEN, which hands the rest of the tail on.
uint8_t wordStarts[kMaxWords];
char tail[130];
// The tail as typed, CR ended, for OPEN, which hands the rest of it on.
char typed[130];
char* words[kMaxWords];

int splitTail() {
  const volatile uint8_t* psp = reinterpret_cast<const volatile uint8_t*>(uintptr_t(0x80));
  uint8_t length = psp[0];
  for (uint8_t i = 0; i < length; ++i) typed[i] = tail[i] = char(psp[1 + i]);
  typed[length] = '\r';
  int count = 0;
  for (uint8_t i = 0; i < length && count < kMaxWords;) {
    while (i < length && uint8_t(tail[i]) <= ' ') tail[i++] = 0;
    if (i == length) break;
    wordStarts[count] = i;
    words[count++] = tail + i;
    while (i < length && uint8_t(tail[i]) > ' ') ++i;
    tail[i] = 0;
  }
  return count;
}

bool same(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

uint32_t number(const char* text, uint32_t base) {
  uint32_t value = 0;
  for (; *text; ++text) {
    char c = *text;
    uint32_t digit = c >= '0' && c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
    value = value * base + digit;
  }
  return value;
}

int dump(const char* name) {
  uint8_t columns = biosByte(kBiosColumns);
  uint8_t rows = uint8_t(biosByte(kBiosLastRow) + 1);
  uint8_t head[5] = {biosByte(kBiosMode), columns, rows, biosByte(kBiosCursor), biosByte(kBiosCursor + 1)};
  int handle;
  if (int failed = createFile(name, handle)) return failed;
  bool written = writeFile(handle, head, sizeof head) == 0 && writeScreen(handle, uint16_t(columns * rows * 2));
  closeFile(handle);
  // Park the cursor at the top left, so that what the batch shows next scrolls nothing away.
  videoCall(0x0200, 0, 0, 0);
  return written ? 0 : 1;
}

int paint(uint8_t attribute) {
  videoCall(0x0600, 0x0700, 0, 0x184F);
  videoCall(0x0200, 0, 0, 0x0102);
  videoCall(0x0900 | 'P', attribute, 1);
  return 0;
}

// The vectors that the programs take: Ctrl-Break, DOS's Ctrl-C and the critical-error handler.
constexpr uint8_t kTakenVectors[] = {0x1B, 0x23, 0x24};

int vectors(const char* name) {
  uint16_t found[2 * sizeof kTakenVectors];
  for (unsigned i = 0; i < sizeof kTakenVectors; ++i) {
    // int 21h 35h answers in ES:BX; ES is kept, as the compiler counts on ES = DS.
    uint16_t offset, segment;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%dx\n\tpopw %%es"
                 : "=b"(offset), "=d"(segment)
                 : "a"(uint16_t(0x3500 | kTakenVectors[i]))
                 : "cc");
    found[2 * i] = offset;
    found[2 * i + 1] = segment;
  }
  int handle;
  if (int failed = createFile(name, handle)) return failed;
  int failed = writeFile(handle, found, sizeof found);
  closeFile(handle);
  return failed;
}

char fill[512];

int fillFile(const char* name, uint32_t count, char c) {
  for (char& b : fill) b = c;
  int handle;
  if (int failed = createFile(name, handle)) return failed;
  for (; count; count -= count < sizeof fill ? count : sizeof fill)
    if (int failed = writeFile(handle, fill, uint16_t(count < sizeof fill ? count : sizeof fill))) return failed;
  closeFile(handle);
  return 0;
}

int deviceWord(const char* name, const char* into) {
  uint16_t ax = 0x3D00;
  if (dosCall(ax, 0, 0, offsetOf(name))) return ax;
  const uint16_t opened = ax;
  ax = 0x4400;
  uint16_t word = 0;
  bool failed;
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax), "=d"(word) : "b"(opened) : "cx", "memory");
  closeFile(opened);
  if (failed) return ax;
  int handle;
  if (int refused = createFile(into, handle)) return refused;
  int refused = writeFile(handle, &word, sizeof word);
  closeFile(handle);
  return refused;
}

uint8_t copyBuffer[0xA000];

int copyFile(const char* from, const char* to, uint32_t size) {
  if (size == 0 || size > sizeof copyBuffer) return 1;
  uint16_t ax = 0x3D00;
  if (dosCall(ax, 0, 0, offsetOf(from))) return ax;
  const int input = ax;
  int output;
  if (int failed = createFile(to, output)) return failed;
  for (;;) {
    ax = 0x3F00;
    if (dosCall(ax, uint16_t(input), uint16_t(size), offsetOf(copyBuffer))) return ax;
    if (ax == 0) break;
    if (int failed = writeFile(output, copyBuffer, ax)) return failed;
  }
  closeFile(output);
  closeFile(input);
  return 0;
}

// qemu's debug console: a byte written there reaches the host at once.
constexpr uint16_t kDebugConsolePort = 0xE9;

int hold() {
  asm volatile("outb %%al, %%dx" : : "a"(uint8_t('H')), "d"(kDebugConsolePort));
  uint16_t ax = 0;
  asm volatile("int $0x16" : "+a"(ax) : : "cc");
  videoCall(0x0200, 0, 0, 0);
  return 0;
}

// The stack pointer across EXEC, which may lose every register but CS and IP.
extern "C" volatile uint32_t probeSavedStack;
volatile uint32_t probeSavedStack;

// EXEC's parameter block: the environment (0: a copy of ours), the command
// tail and the two FCBs, as far addresses (offset, then segment).
struct [[gnu::packed]] ExecBlock {
  uint16_t environment;
  uint16_t tail[2];
  uint16_t fcb1[2];
  uint16_t fcb2[2];
};

uint16_t segmentOfProgram() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

char childTail[130];
ExecBlock execBlock;

// The probe's one segment, in 16-byte paragraphs.
constexpr uint16_t kSegmentParagraphs = 0x1000;

// Runs `program` with the tail text at `rest`, up to its CR; gives 0 and
// the child's status, or the DOS error number of the failed EXEC.
int execute(const char* program, const char* rest, uint8_t& status) {
  // A .COM owns all free memory: keep the one 64 KiB segment, and give back the rest.
  uint16_t ax = 0x4A00;
  bool failed = dosCall(ax, kSegmentParagraphs);
  if (failed) return ax;
  uint8_t length = 0;
  for (; rest[length] != '\r' && length < 126; ++length) childTail[1 + length] = rest[length];
  childTail[0] = char(length);
  childTail[1 + length] = '\r';
  const uint16_t segment = segmentOfProgram();
  execBlock = ExecBlock{0, {offsetOf(childTail), segment}, {0x5C, segment}, {0x6C, segment}};
  ax = 0x4B00;
  asm volatile(
      "pushl %%ebp\n\tpushw %%ds\n\tpushw %%es\n\t"
      "movl %%esp, %%cs:probeSavedStack\n\t"
      "int $0x21\n\t"
      "movw %%cs, %%bx\n\tmovw %%bx, %%ss\n\tmovl %%cs:probeSavedStack, %%esp\n\t"
      "popw %%es\n\tpopw %%ds\n\tpopl %%ebp"
      : "=@ccc"(failed), "+a"(ax)
      : "d"(offsetOf(program)), "b"(offsetOf(&execBlock))
      : "ecx", "esi", "edi", "memory");
  if (failed) return ax;
  ax = 0x4D00;
  dosCall(ax);
  status = uint8_t(ax);
  return 0;
}

int holdOpen(uint8_t mode, const char* name, const char* program, const char* rest) {
  uint16_t ax = uint16_t(0x3D00 | mode);
  if (dosCall(ax, 0, 0, offsetOf(name))) return ax;
  const int handle = ax;
  uint8_t status = 0;
  const int failed = execute(program, rest, status);
  closeFile(handle);
  return failed ? failed : status;
}

uint8_t biosTick() { return biosByte(kBiosTicks); }

int wait(uint32_t ticks) {
  for (uint8_t last = biosTick(); ticks > 0; --ticks) {
    while (biosTick() == last) asm volatile("hlt");
    last = biosTick();
  }
  return 0;
}

int stamp(const char* name) {
  uint32_t low, high;
  asm volatile("rdtsc" : "=a"(low), "=d"(high));
  const uint32_t counter[2] = {low, high};
  // Opened for writing (mode 1), or created when it is not there yet, then written at its end.
  uint16_t ax = 0x3D01;
  if (dosCall(ax, 0, 0, offsetOf(name))) {
    int handle;
    if (int failed = createFile(name, handle)) return failed;
    ax = uint16_t(handle);
  }
  const int handle = ax;
  ax = 0x4202;
  dosCall(ax, uint16_t(handle), 0, 0);
  const int failed = writeFile(handle, counter, sizeof counter);
  closeFile(handle);
  return failed;
}

int run() {
  int count = splitTail();
  if (count == 2 && same(words[0], "DUMP")) return dump(words[1]);
  if (count == 2 && same(words[0], "VECTORS")) return vectors(words[1]);
  if (count == 2 && same(words[0], "PAINT")) return paint(uint8_t(number(words[1], 16)));
  if (count == 2 && same(words[0], "MODE")) {
    videoCall(uint8_t(number(words[1], 16)));
    return 0;
  }
  if (count == 1 && same(words[0], "LINES50")) {
    videoCall(0x1112, 0);
    return 0;
  }
  if (count == 1 && same(words[0], "HOLD")) return hold();
  if (count == 2 && same(words[0], "HOLD")) {
    const int failed = vectors(words[1]);
    return failed ? failed : hold();
  }
  if (count == 2 && same(words[0], "TIME")) return stamp(words[1]);
  if (count == 2 && same(words[0], "WAIT")) return wait(number(words[1], 10));
  if (count >= 4 && same(words[0], "OPEN")) {
    // The child's tail is ours from its fifth word on, as typed.
    const char* rest = count == 5 ? typed + wordStarts[4] : "\r";
    return holdOpen(uint8_t(number(words[1], 16)), words[2], words[3], rest);
  }
  if (count == 4 && same(words[0], "COPY")) return copyFile(words[1], words[2], number(words[3], 10));
  if (count == 4 && same(words[0], "FILL")) return fillFile(words[1], number(words[2], 10), words[3][0]);
  if (count == 3 && same(words[0], "DEVICE")) return deviceWord(words[1], words[2]);
  return 1;
}

}  // namespace

extern "C" [[noreturn]] void probeMain() {
  uint16_t ax = uint16_t(0x4C00 | run());
  dosCall(ax);
  __builtin_unreachable();
}

// The .COM entry at 0x100: the upper half of ESP cleared for the 32-bit addressing
// that -m16 code uses, .bss zeroed (DOS leaves it as it was), then probeMain.
asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    movl   $__bss_start, %edi
    movl   $__bss_end, %ecx
    subl   %edi, %ecx
    xorb   %al, %al
    rep stosb
    calll  probeMain
    .text
)");
