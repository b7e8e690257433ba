// The export is a pure byte copy: a 0x1A is an end only before a record, and
// a record cut short by the end of the file is filled up with 0x1A.
#include "sdf_export.h"

namespace sdfout {
namespace {

void keepWidth(void* context, const frame::FieldDescriptor& descriptor) {
  frame::appendWidth(*static_cast<frame::FieldTable*>(context), descriptor.bytes[frame::kFieldWidthOffset]);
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
  static frame::FieldTable fields;
  fields = frame::FieldTable{};
  const frame::DescriptorWalk walk = frame::readFieldDescriptors(input, keepWidth, &fields);
  frame::skipToFirstRecord(input, header, walk);
  while (!frame::atEnd(input)) copySdfRecord(input, output, fields);
}

}  // namespace sdfout
