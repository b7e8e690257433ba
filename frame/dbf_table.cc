// The two reading steps that fldprg and sdfout share, front to back through
// the ByteReader with no seeks.
#include "dbf_table.h"

#include "format.h"

namespace frame {

DbfHeader readDbfHeader(ByteReader& reader) {
  DbfHeader header;
  for (std::uint32_t at = 0; at < kDbfHeaderSize; ++at) {
    // The file holds the whole header when its last byte is still there to read.
    if (at == kDbfHeaderSize - 1) header.complete = !atFileEnd(reader);
    header.bytes[at] = readByte(reader);
  }
  return header;
}

DescriptorWalk readFieldDescriptors(ByteReader& reader, DescriptorAction action, void* context) {
  DescriptorWalk walk;
  FieldDescriptor block;
  std::uint32_t filled = 0;
  // Producers store a field's record position in bytes 12-15, so 0x1A (26) is
  // common inside descriptors: only the physical end stops the walk early.
  while (!atFileEnd(reader)) {
    block.bytes[filled++] = readByte(reader);
    ++walk.bytesConsumed;
    if (block.bytes[0] == kTerminator) break;
    if (filled == kDescriptorSize) {
      action(context, block);
      filled = 0;
    }
  }
  return walk;
}

std::uint32_t headerLengthOf(const DbfHeader& header) {
  return readLittleEndian(header.bytes + kHeaderLengthOffset, 2);
}

std::uint32_t recordLengthOf(const DbfHeader& header) {
  return readLittleEndian(header.bytes + kRecordLengthOffset, 2);
}

void skipToFirstRecord(ByteReader& reader, const DbfHeader& header, const DescriptorWalk& walk) {
  const std::uint64_t consumed = kDbfHeaderSize + walk.bytesConsumed;
  const std::uint32_t headerLength = headerLengthOf(header);
  for (std::uint64_t at = consumed; at < headerLength && !atFileEnd(reader); ++at) (void)readByte(reader);
}

void appendWidth(FieldTable& table, std::uint16_t width) { table.recordWidth += width; }

bool widthDependsOnReading(const FieldDescriptor& descriptor) {
  return descriptor.bytes[kFieldTypeOffset] == kCharacterFieldType && descriptor.bytes[kFieldDecimalsOffset] != 0;
}

std::uint16_t fieldWidthOf(const FieldDescriptor& descriptor, bool wide) {
  if (wide && descriptor.bytes[kFieldTypeOffset] == kCharacterFieldType) {
    // The width byte and the decimal byte after it make one little-endian number.
    static_assert(kFieldDecimalsOffset == kFieldWidthOffset + 1);
    return static_cast<std::uint16_t>(readLittleEndian(descriptor.bytes + kFieldWidthOffset, 2));
  }
  return descriptor.bytes[kFieldWidthOffset];
}

void appendField(FieldWidths& widths, const FieldDescriptor& descriptor) {
  appendWidth(widths.narrow, fieldWidthOf(descriptor, false));
  appendWidth(widths.wide, fieldWidthOf(descriptor, true));
}

bool readsWide(const FieldWidths& widths, const DbfHeader& header) {
  return widths.wide.recordWidth != widths.narrow.recordWidth &&
         widths.wide.recordWidth + kDeletionFlagSize == recordLengthOf(header);
}

void addFieldsAhead(ByteReader& reader, std::uint64_t walked, FieldWidths& widths) {
  (void)readFieldDescriptors(
      reader, [](void* context, const FieldDescriptor& descriptor) {
        appendField(*static_cast<FieldWidths*>(context), descriptor);
      }, &widths);
  rewindTo(reader, kDbfHeaderSize + kDescriptorSize * walked);
}

}  // namespace frame
