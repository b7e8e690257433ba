// The export is a pure byte copy: a 0x1A is an end only before a record, and
// a record cut short by the end of the file is filled up with 0x1A.
#include "sdf_export.h"

namespace sdfout {
namespace {

constexpr std::uint8_t kCharacterType = 'C';

// The widths as the walk finds them, two ways: the width bytes alone, and with the
// high byte that Clipper, FoxPro and Perl XBase keep in a wide character field's
// decimal count (a C field of 300 bytes is stored as width 44, decimals 1).
struct WalkedWidths {
  frame::FieldTable narrow;
  frame::FieldTable wide;
};

void keepWidth(void* context, const frame::FieldDescriptor& descriptor) {
  WalkedWidths& walked = *static_cast<WalkedWidths*>(context);
  const std::uint8_t width = descriptor.bytes[frame::kFieldWidthOffset];
  const std::uint8_t highByte =
      descriptor.bytes[frame::kFieldTypeOffset] == kCharacterType ? descriptor.bytes[frame::kFieldDecimalsOffset] : 0;
  frame::appendWidth(walked.narrow, width);
  frame::appendWidth(walked.wide, static_cast<std::uint16_t>(highByte << 8 | width));
}

// The wide reading only where the header's record length bears it out, so that the
// decimal byte of an ordinary table never changes its export.
const frame::FieldTable& fieldsOf(const WalkedWidths& walked, const frame::DbfHeader& header) {
  const bool wideFields = walked.wide.recordWidth != walked.narrow.recordWidth;
  return wideFields && walked.wide.recordWidth + 1 == frame::recordLengthOf(header) ? walked.wide : walked.narrow;
}

}  // namespace

void copySdfRecord(frame::ByteReader& input, frame::ScriptWriter& output, const frame::FieldTable& fields) {
  (void)frame::readByte(input);  // the deletion flag, never examined
  // The fields lie back to back, so one run of their summed widths copies them all in order.
  frame::copyBytes(input, output, fields.recordWidth);
  frame::endLine(output);
}

void writeSdfText(frame::ByteReader& input, frame::ScriptWriter& output, std::string_view) {
  const frame::DbfHeader header = frame::readDbfHeader(input);
  WalkedWidths walked;
  const frame::DescriptorWalk walk = frame::readFieldDescriptors(input, keepWidth, &walked);
  frame::skipToFirstRecord(input, header, walk);
  const frame::FieldTable& fields = fieldsOf(walked, header);
  while (!frame::atEnd(input)) copySdfRecord(input, output, fields);
}

}  // namespace sdfout
