// The layout of a dBASE table as fldprg and sdfout read it: the 32-byte
// header, the 32-byte field descriptors up to the 0x0D terminator, and the
// summed widths that sdfout keeps for copying records.
#pragma once

#include <cstdint>

#include "byte_reader.h"

namespace frame {

inline constexpr std::uint32_t kDbfHeaderSize = 32;
inline constexpr std::uint32_t kHeaderLengthOffset = 8;   // 2 bytes: bytes before the first record
inline constexpr std::uint32_t kRecordLengthOffset = 10;  // 2 bytes, deletion flag included
inline constexpr std::uint32_t kDeletionFlagSize = 1;     // the first byte of every record

inline constexpr std::uint32_t kDescriptorSize = 32;
inline constexpr std::uint32_t kFieldNameOffset = 0;
inline constexpr std::uint32_t kFieldNameSize = 11;  // filled up with 0x00
inline constexpr std::uint32_t kFieldTypeOffset = 11;
inline constexpr std::uint32_t kFieldWidthOffset = 16;
inline constexpr std::uint32_t kFieldDecimalsOffset = 17;

// The type letter of a character field.
inline constexpr std::uint8_t kCharacterFieldType = 'C';

struct DbfHeader {
  std::uint8_t bytes[kDbfHeaderSize];
  bool complete = false;  // all 32 bytes came from the file, none from past its end
};

struct FieldDescriptor {
  std::uint8_t bytes[kDescriptorSize];
};

// The fields of a record as a copy needs them: they lie back to back, so
// their summed width is all there is to keep, however many there are.
struct FieldTable {
  std::uint64_t recordWidth = 0;  // the sum of every field's width: a record less its flag
};

// What the descriptor walk did.
struct DescriptorWalk {
  std::uint64_t bytesConsumed = 0;  // after the header, terminator included
};

// Called once for each complete descriptor, in file order.
using DescriptorAction = void (*)(void* context, const FieldDescriptor& descriptor);

// Reads the first 32 bytes, with no end test between them; bytes past the end read as 0x1A.
DbfHeader readDbfHeader(ByteReader& reader);

// Walks 32-byte descriptors until one would begin with 0x0D (consumed) or the
// file ends; a 0x1A among them is data. An incomplete last block is dropped.
DescriptorWalk readFieldDescriptors(ByteReader& reader, DescriptorAction action, void* context);

// Header length stored at offset 8: the bytes before the first record.
std::uint32_t headerLengthOf(const DbfHeader& header);

// Record length stored at offset 10, deletion flag included.
std::uint32_t recordLengthOf(const DbfHeader& header);

// Reads and drops the bytes between the terminator and the header length, when
// the header length lies beyond what header and walk consumed.
void skipToFirstRecord(ByteReader& reader, const DbfHeader& header, const DescriptorWalk& walk);

// Appends the width of one field.
void appendWidth(FieldTable& table, std::uint16_t width);

// The fields' widths read two ways. Clipper, FoxPro and Perl XBase keep the high byte
// of a character field's width over 255 in its decimal count (a field of 300 bytes is
// width 44, decimals 1); dBASE IV always writes 0 there. So each width byte alone is
// the narrow reading, and each character field at width byte + 256 x decimal byte the
// wide one.
struct FieldWidths {
  FieldTable narrow;
  FieldTable wide;
};

// Adds one field to both readings.
void appendField(FieldWidths& widths, const FieldDescriptor& descriptor);

// The one width rule of both programs: the wide reading only where it differs from the
// narrow one and the header's record length (flag included) bears it out, so that the
// decimal byte of an ordinary table never changes a width.
bool readsWide(const FieldWidths& widths, const DbfHeader& header);

// Whether the field's width depends on the reading: a character field with a decimal byte.
bool widthDependsOnReading(const FieldDescriptor& descriptor);

// The field's width in the reading chosen: for a character field read wide, its whole
// width; else its width byte.
std::uint16_t fieldWidthOf(const FieldDescriptor& descriptor, bool wide);

// For a reader that handles each descriptor as it comes: adds to `widths` the
// descriptors that follow the `walked` ones, as readFieldDescriptors finds them, then
// puts the reader back right after the `walked` descriptors, where it stood.
void addFieldsAhead(ByteReader& reader, std::uint64_t walked, FieldWidths& widths);

}  // namespace frame
