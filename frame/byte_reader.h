// ByteReader: the front-to-back byte stream over an input file, refilled 128
// bytes at a time, whose end test is true at the physical end and before 0x1A.
#pragma once

#include <cstdint>

#include "sequential_file.h"

namespace frame {

inline constexpr std::uint32_t kReaderBufferSize = 128;

struct ByteReader {
  SequentialFile file;
  std::uint8_t buffer[kReaderBufferSize];
  std::uint32_t count = 0;  // valid bytes in `buffer`
  std::uint32_t next = 0;   // place of the next byte in `buffer`
  bool isOpen = false;
};

// Opens an existing file read-only at its first byte; returns 0 or the failure number. Never stops.
int open(ByteReader& reader, const char* name);

// True when no byte is left or the next byte is 0x1A; consumes nothing.
bool atEnd(ByteReader& reader);

// True when no byte is left at all; a 0x1A byte is not an end here.
bool atFileEnd(ByteReader& reader);

// The next byte, whatever its value; 0x1A without moving when no byte is left.
std::uint8_t readByte(ByteReader& reader);

// Puts the reader back at `offset` bytes from the start of the file, a place it has
// passed: the next byte read is the file's byte there, read from the file afresh. Stops
// on failure; an input that has no position (a pipe) stops with 156.
void rewindTo(ByteReader& reader, std::uint64_t offset);

// Closes the file.
void close(ByteReader& reader);

// For the frame's own services: makes a byte available in the buffer, refilling
// it when empty; false at the physical end.
bool fillReader(ByteReader& reader, CallSite site);

// Unread bytes that lie one after the other in memory.
struct ReadRun {
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
};

// For the record path, on a file with a read-ahead (no device): the unread bytes as one
// run in place there, refilled when none is left just as readByte would refill; empty
// only at the physical end.
ReadRun readRun(ByteReader& reader, CallSite site);

// For the record path: moves past `size` bytes of the last run, as that many readByte calls would.
void passRun(ByteReader& reader, std::uint32_t size);

}  // namespace frame
