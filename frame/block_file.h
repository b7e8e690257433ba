// BlockFile: 256-byte block reads at a 32-bit byte position, with seeks
// anywhere; tagprg reads its index through it.
#pragma once

#include <cstdint>

#include "host.h"

namespace frame {

inline constexpr std::uint32_t kBlockSize = 256;

// The position is the host file's own, moved by every read and seek.
struct BlockFile {
  HostHandle handle;
  bool isOpen = false;
};

// Opens an existing file read-only at position 0; returns 0 or the failure number. Never stops.
int open(BlockFile& file, const char* name);

// Reads up to 256 bytes at the position into `buffer` and returns the count; bytes past it are left as they were.
std::uint32_t readBlock(BlockFile& file, std::uint8_t (&buffer)[kBlockSize]);

// Sets the position; any offset is accepted, and beyond the end the next read gives 0.
void seek(BlockFile& file, std::uint32_t offset);

// Closes the file.
void close(BlockFile& file);

}  // namespace frame
