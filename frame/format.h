// Byte values that the converters treat specially, and the one decoder of
// little-endian numbers stored in dBASE files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace frame {

// Marks the end of a table's data; also what reading past the physical end yields.
inline constexpr std::uint8_t kEndMark = 0x1A;
// Ends a table's field descriptor area when it stands where a descriptor would begin.
// The same byte as kCarriageReturn under a name of its own, as the two mean different
// things: this one is a mark read in a table, that one half of the line end written.
inline constexpr std::uint8_t kTerminator = 0x0D;
// The output's line end is kCarriageReturn, then kLineFeed.
inline constexpr std::uint8_t kCarriageReturn = 0x0D;
inline constexpr std::uint8_t kLineFeed = 0x0A;
// The first byte that every display draws as a character; those below it are control bytes.
inline constexpr std::uint8_t kFirstPrintable = 0x20;
// DEL, a control byte too.
inline constexpr std::uint8_t kDelete = 0x7F;
// Shown in a line in place of a control byte: a name in a console line or a script's
// comment shows its control bytes so, where a terminal or dBASE would act on them.
inline constexpr std::uint8_t kShownInPlace = '?';
// The upper-case hexadecimal digits, by value: the failure line's location, and
// the type byte of a field that fldprg skips.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// `byte` as a line shows it: kShownInPlace for a control byte.
inline std::uint8_t shownByte(std::uint8_t byte) {
  return byte < kFirstPrintable || byte == kDelete ? kShownInPlace : byte;
}

// A count in decimal, for the texts that number what they tell of: the digits stand at
// the end of `digits`, from `start`, with no leading zeros (0 is "0"). A count of 32 bits,
// which the DOS programs divide without a call.
struct DecimalText {
  char digits[10];  // the most any 32-bit count needs
  std::uint32_t start = sizeof digits;
  std::string_view text() const { return {digits + start, sizeof digits - start}; }
};

// Out of line: each call inlined would cost the DOS programs their room.
[[gnu::noinline]] inline DecimalText decimalOf(std::uint32_t value) {
  DecimalText out;
  do {
    out.digits[--out.start] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return out;
}

// Value of the `width` bytes at `bytes`, least significant byte first (width 1 to 4).
inline std::uint32_t readLittleEndian(const std::uint8_t* bytes, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i > 0; --i) value = (value << 8) | bytes[i - 1];
  return value;
}

}  // namespace frame
