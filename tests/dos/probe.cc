// PROBE.COM: the DOS tests' helper, run between the programs in a DOSBox batch.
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

uint8_t biosByte(uint16_t offset) {
    uint8_t value;
    asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tmovb %%es:(%2), %0\n\tpopw %%es"
                 : "=q"(value) : "r"(kBiosSegment), "r"(uint32_t(offset)) : "memory");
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
                 : "=@ccc"(failed), "+a"(ax) : "b"(uint16_t(handle)), "r"(kTextSegment), "c"(count)
                 : "dx", "memory");
    return !failed && ax == count;
}

void closeFile(int handle) {
    uint16_t ax = 0x3E00;
    dosCall(ax, uint16_t(handle));
}

// The command tail's words, each ended by a 0 written over its separator.
constexpr int kMaxWords = 5;
char tail[130];
char* words[kMaxWords];

int splitTail() {
    const volatile uint8_t* psp = reinterpret_cast<const volatile uint8_t*>(uintptr_t(0x80));
    uint8_t length = psp[0];
    for (uint8_t i = 0; i < length; ++i) tail[i] = char(psp[1 + i]);
    int count = 0;
    for (uint8_t i = 0; i < length && count < kMaxWords;) {
        while (i < length && uint8_t(tail[i]) <= ' ') tail[i++] = 0;
        if (i == length) break;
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
                     : "=b"(offset), "=d"(segment) : "a"(uint16_t(0x3500 | kTakenVectors[i])) : "cc");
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
