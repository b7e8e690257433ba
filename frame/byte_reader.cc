// ByteReader over the sequential file's read-ahead. Every operation stops the
// program on a host error, at the caller's location.
#include "byte_reader.h"

#include "format.h"

namespace frame {
bool fillReader(ByteReader& reader, CallSite site) {
  if (reader.next < reader.count) return true;
  reader.next = 0;
  reader.count = readSequential(reader.file, reader.buffer, kReaderBufferSize, site);
  return reader.count > 0;
}

ReadRun readRun(ByteReader& reader, CallSite site) {
  SequentialFile& file = reader.file;
  // The reader's unread bytes are the last ones the read-ahead handed it, still in place
  // there: given back, they and the rest of the read-ahead make one run.
  file.next -= reader.count - reader.next;
  reader.next = 0;
  reader.count = 0;
  const std::uint32_t size = readAhead(file, site);
  return {file.buffer + file.next, size};
}

void passRun(ByteReader& reader, std::uint32_t size) { reader.file.next += size; }

int open(ByteReader& reader, const char* name) {
  reader.count = 0;
  reader.next = 0;
  const int failure = openSequential(reader.file, name);
  reader.isOpen = failure == 0;
  return failure;
}

[[gnu::noinline]] bool atEnd(ByteReader& reader) {
  const CallSite site = FRAME_CALLER();
  if (!reader.isOpen) stopWithFailure(kFailureNotOpenForReading, site);
  return !fillReader(reader, site) || reader.buffer[reader.next] == kEndMark;
}

[[gnu::noinline]] bool atFileEnd(ByteReader& reader) {
  const CallSite site = FRAME_CALLER();
  if (!reader.isOpen) stopWithFailure(kFailureNotOpenForReading, site);
  return !fillReader(reader, site);
}

[[gnu::noinline]] std::uint8_t readByte(ByteReader& reader) {
  const CallSite site = FRAME_CALLER();
  if (!reader.isOpen) stopWithFailure(kFailureNotOpenForReading, site);
  if (!fillReader(reader, site)) return kEndMark;
  return reader.buffer[reader.next++];
}

[[gnu::noinline]] void rewindTo(ByteReader& reader, std::uint64_t offset) {
  const CallSite site = FRAME_CALLER();
  if (!reader.isOpen) stopWithFailure(kFailureNotOpen, site);
  seekSequential(reader.file, offset, site);
  reader.next = 0;
  reader.count = 0;
}

[[gnu::noinline]] void close(ByteReader& reader) {
  const CallSite site = FRAME_CALLER();
  if (!reader.isOpen) stopWithFailure(kFailureNotOpen, site);
  reader.isOpen = false;
  closeSequential(reader.file, site);
}

}  // namespace frame
