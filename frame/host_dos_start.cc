// The DOS program's start: the first byte of the .COM image (offset 0x100),
// which clears .bss, runs the constructors, hands main the command tail's
// words and ends with main's value. Also the few routines that the compiler
// calls on its own, since no C library is linked.
#include <cstddef>
#include <cstdint>

#include "host.h"
#include "host_dos_command_tail.h"

int main(int argc, char** argv);

namespace {

using Constructor = void (*)();

// Where the command tail lies in the program segment prefix.
constexpr std::uintptr_t kCommandTailLength = 0x80;
constexpr std::uintptr_t kCommandTail = 0x81;

}  // namespace

extern "C" {
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];
[[noreturn]] void dosStart();
}

// DOS enters at CS:0100 with CS = DS = ES = SS and SP at the segment's top.
// First, in instructions that an 8086 and DOS 1 know, the program refuses a
// processor before the 386 (FLAGS bits 12 to 15 stay set on an 8086 and clear
// on a 286) and a DOS before 3.3, whose device errors cannot fail a call;
// then less memory than the whole 64 KiB segment (the prefix's word at 02h
// is the segment where the program's memory ends), with DOS's code 8.
// The code is 32-bit code with 16-bit segments: the upper half of ESP must be
// 0 before the first 32-bit stack access. .bss is cleared with CX and ES:DI.
asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    cld
    pushfw
    popw   %bx
    xorw   %ax, %ax
    pushw  %ax
    popfw
    pushfw
    popw   %ax
    andw   $0xF000, %ax
    cmpw   $0xF000, %ax
    je     1f
    movw   $0x7000, %ax
    pushw  %ax
    popfw
    pushfw
    popw   %ax
    testw  $0x7000, %ax
    jz     1f
    pushw  %bx
    popfw
    movw   $0x3000, %ax
    int    $0x21
    cmpb   $3, %al
    jb     2f
    ja     3f
    cmpb   $30, %ah
    jae    3f
2:
    cmpb   $2, %al
    jb     4f
    movw   $dosStartRefusal, %dx
    movb   $0x09, %ah
    int    $0x21
    movw   $0x4C01, %ax
    int    $0x21
1:
    pushw  %bx
    popfw
4:
    movw   $dosStartRefusal, %dx
    movb   $0x09, %ah
    int    $0x21
    int    $0x20
3:
    movw   %cs, %ax
    addw   $0x1000, %ax
    cmpw   %ax, 0x02
    jae    5f
    movw   $dosMemoryRefusal, %dx
    movb   $0x09, %ah
    int    $0x21
    movw   $0x4C08, %ax
    int    $0x21
5:
    movzwl %sp, %esp
    xorl   %ebp, %ebp
    movl   $__bss_start, %edi
    movl   $__bss_end, %ecx
    subl   %edi, %ecx
    xorb   %al, %al
    rep stosb
    calll  dosStart
    .section .rodata
dosStartRefusal:
    .ascii "This program needs an 80386 or later and DOS 3.3 or later.\r\n$"
dosMemoryRefusal:
    .ascii "This program needs 64 KiB of free memory.\r\n$"
    .text
)");

void dosStart() {
  for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
  // The words are copied out of the prefix before anything else runs: DOS
  // lends the same bytes to file searches.
  static frame::CommandWords words;
  const std::uint32_t length = *reinterpret_cast<const volatile std::uint8_t*>(kCommandTailLength);
  frame::splitCommandTail(reinterpret_cast<const std::uint8_t*>(kCommandTail), length, words);
  frame::hostExit(main(words.argc, words.argv));
}

// What the compiler calls for copies, fills and compares of its own. The copy
// and the fill move four bytes at a time with the string instructions, then
// the bytes left: on a 386 or 486 a byte loop costs several instructions a
// byte, and a record export copies every byte once. ES = DS, and the
// direction flag is clear, as the startup left it.
extern "C" {

void* memcpy(void* to, const void* from, std::size_t size) {
  void* d = to;
  std::size_t words = size / 4;
  asm volatile("rep movsl\n\tmovl %3, %%ecx\n\trep movsb"
               : "+D"(d), "+S"(from), "+c"(words)
               : "r"(size % 4)
               : "memory");
  return to;
}

void* memmove(void* to, const void* from, std::size_t size) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  if (d < s) return memcpy(to, from, size);
  d += size;
  s += size;
  while (size-- > 0) *--d = *--s;
  return to;
}

void* memset(void* to, int value, std::size_t size) {
  void* d = to;
  std::size_t words = size / 4;
  const std::uint32_t pattern = 0x01010101u * static_cast<unsigned char>(value);
  asm volatile("rep stosl\n\tmovl %3, %%ecx\n\trep stosb"
               : "+D"(d), "+c"(words)
               : "a"(pattern), "r"(size % 4)
               : "memory");
  return to;
}

int memcmp(const void* a, const void* b, std::size_t size) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (; size > 0; --size, ++x, ++y) {
    if (*x != *y) return *x - *y;
  }
  return 0;
}

std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

}  // extern "C"

// The 64-bit unsigned division that the compiler calls for the record path's
// sizes; the system's libgcc is 32-bit protected-mode code and cannot be linked.
namespace {

std::uint64_t divide(std::uint64_t dividend, std::uint64_t divisor, std::uint64_t& remainder) {
  std::uint64_t quotient = 0;
  remainder = 0;
  if (divisor == 0) return ~std::uint64_t{0};  // the code never divides by 0; no trap here either
  // The record path divides sizes of a buffer, which fit 32 bits, at every buffer's end: one
  // divide instruction of the 386 there, not the 64 steps below (some 1,400 instructions).
  if ((dividend | divisor) >> 32 == 0) {
    const auto low = static_cast<std::uint32_t>(dividend);
    const auto by = static_cast<std::uint32_t>(divisor);
    remainder = low % by;
    return low / by;
  }
  for (int bit = 63; bit >= 0; --bit) {
    remainder = (remainder << 1) | ((dividend >> bit) & 1);
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= std::uint64_t{1} << bit;
    }
  }
  return quotient;
}

}  // namespace

extern "C" {

std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor) {
  std::uint64_t remainder;
  return divide(dividend, divisor, remainder);
}

std::uint64_t __umoddi3(std::uint64_t dividend, std::uint64_t divisor) {
  std::uint64_t remainder;
  divide(dividend, divisor, remainder);
  return remainder;
}

}  // extern "C"
