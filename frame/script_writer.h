// ScriptWriter: the output text file, buffered 128 bytes at a time, with the
// line end CR LF and no end mark at the close.
#pragma once

#include <cstdint>
#include <string_view>

#include "byte_reader.h"
#include "sequential_file.h"

namespace frame {

// 128 bytes, set in frame/CMakeLists.txt, which hands the size to the fault tests too.
inline constexpr std::uint32_t kWriterBufferSize = FRAME_WRITER_BUFFER_SIZE;

struct ScriptWriter {
  SequentialFile file;
  std::uint8_t buffer[kWriterBufferSize];
  std::uint32_t count = 0;
  bool isOpen = false;
};

// Creates or empties the file and opens it for writing. Stops on failure.
void create(ScriptWriter& writer, const char* name);

// Appends the text's bytes unchanged.
void writeText(ScriptWriter& writer, std::string_view text);

// Appends one byte.
void writeChar(ScriptWriter& writer, std::uint8_t byte);

// Appends `value` in decimal: "-" before a negative value, no leading zeros, INT32_MIN included.
void writeNumber(ScriptWriter& writer, std::int32_t value);

// Appends CR LF.
void endLine(ScriptWriter& writer);

// Hands every buffered byte through to the operating system.
void flush(ScriptWriter& writer);

// Flushes and closes; appends nothing.
void close(ScriptWriter& writer);

// Appends the next `count` bytes of `reader`, exactly as that many readByte and
// writeChar calls would: a 0x1A is data, and bytes past the end are 0x1A.
void copyBytes(ByteReader& reader, ScriptWriter& writer, std::uint64_t count);

}  // namespace frame
