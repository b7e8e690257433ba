// The converter body of sdfout: every record of a table as one fixed-width
// SDF line, the field bytes unchanged and the deletion flag dropped.
#pragma once

#include <string_view>

#include "byte_reader.h"
#include "converter_frame.h"
#include "dbf_table.h"
#include "script_writer.h"

namespace sdfout {

// The frame's texts, file extensions and close order for sdfout.
extern const frame::FrameProfile kProfile;

// Writes the whole SDF text of the table at the reader's first byte; every record is
// exported, so nothing is left out.
frame::LeftOut writeSdfText(frame::ByteReader& input, frame::ScriptWriter& output, std::string_view baseName);

}  // namespace sdfout
