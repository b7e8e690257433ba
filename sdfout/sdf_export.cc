// The export is a pure byte copy: a 0x1A is an end only before a record, and
// a record cut short by the end of the file is filled up with 0x1A.
#include "sdf_export.h"

#include "record_copy.h"

namespace sdfout {
namespace {

void keepWidth(void* context, const frame::FieldDescriptor& descriptor) {
  frame::appendField(*static_cast<frame::FieldWidths*>(context), descriptor);
}

}  // namespace

frame::LeftOut writeSdfText(frame::ByteReader& input, frame::ScriptWriter& output, std::string_view) {
  const frame::DbfHeader header = frame::readDbfHeader(input);
  frame::FieldWidths widths;
  const frame::DescriptorWalk walk = frame::readFieldDescriptors(input, keepWidth, &widths);
  frame::skipToFirstRecord(input, header, walk);
  const frame::FieldTable& fields = frame::readsWide(widths, header) ? widths.wide : widths.narrow;
  // Each record, until the end test before one, loses its deletion flag, never examined;
  // its fields lie back to back, so one run of their summed widths copies them all in order.
  frame::copyLines(input, output, {.dropped = frame::kDeletionFlagSize, .kept = fields.recordWidth});
  return {};
}

}  // namespace sdfout
