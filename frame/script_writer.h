// ScriptWriter: the output text file, buffered FRAME_WRITER_BUFFER_SIZE bytes at a time, with the
// line end CR LF and no end mark at the close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format.h"
#include "sequential_file.h"

namespace frame {

// The build option FRAME_WRITER_BUFFER_SIZE (frame/CMakeLists.txt), which the fault tests see too.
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

// Hands on the writer's bytes and pushes the write-behind: every byte written so far goes to the host.
void flush(ScriptWriter& writer);

// Flushes and closes; appends nothing.
void close(ScriptWriter& writer);

// For the record path (record_copy.cc), which takes the writer's place for a while.

// Hands the writer's buffered bytes on to its file, as a full buffer does.
void handOn(ScriptWriter& writer, CallSite site);

// Appends `size` bytes, handing on each time the buffer fills.
void append(ScriptWriter& writer, const std::uint8_t* bytes, std::size_t size, CallSite site);

// The end of a write operation: a device is handed its bytes then.
void endOperation(ScriptWriter& writer, CallSite site);

// The line end, CR LF.
inline constexpr std::uint8_t kLineEnd[] = {kCarriageReturn, kLineFeed};

}  // namespace frame
