// The record path: sdfout's whole hot path, which copies fixed-length records as
// lines from the input's read-ahead straight into the output's write-behind.
#pragma once

#include <cstdint>

#include "byte_reader.h"
#include "script_writer.h"

namespace frame {

// How a record export makes lines of fixed-length records.
struct LineShape {
  std::uint32_t dropped = 0;  // leading bytes of each record left out of its line; at least 1
  std::uint64_t kept = 0;     // the bytes after them that make the line, before its CR LF
};

// Makes one line of each record until atEnd would be true before one: drops `dropped`
// bytes, copies `kept` (a 0x1A is data; past the end they are 0x1A), ends the line. The
// files see what atEnd, readByte, writeChar and endLine would show them, the same reads
// and the same writes, so a stop leaves the same output (past the end, one read is
// tried per hand-on's worth of 0x1A, not per byte). Each byte is copied once. A device
// at either end goes through those services' own steps, byte by byte.
void copyLines(ByteReader& reader, ScriptWriter& writer, const LineShape& shape);

}  // namespace frame
