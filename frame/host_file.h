// The stand-in for the DOS file services: opening with DOS-style name lookup,
// and sequential files that read ahead and write behind through one fixed
// 64 KiB buffer each, as DOS's own buffers did. Character devices pass every
// operation straight through.
#pragma once

#include <cstdint>

#include "failure.h"

namespace frame {

inline constexpr std::uint32_t kHostBufferSize = 64 * 1024;
// Sequential files that may be open at once; a program needs one reader and one writer.
inline constexpr int kHostBufferSlots = 4;

struct HostFile {
  int fd = -1;
  bool characterDevice = false;
  bool writing = false;
  std::uint8_t* buffer = nullptr;  // a slot of the static pool, or null for a device
  std::uint32_t count = 0;         // valid bytes in `buffer`
  std::uint32_t next = 0;          // reading: next byte to hand out; writing: bytes already pushed
};

// Opens an existing, non-directory file read-only into `fd`. When `name` does not
// exist, takes the entry of its directory that matches it when ASCII case is
// ignored (the first in byte order). Returns 0 or a failure number.
int hostOpenExisting(const char* name, int& fd, bool& characterDevice);

// Opens `name` for sequential reading; returns 0 or a failure number.
int hostOpenRead(HostFile& file, const char* name);

// Creates or empties `name` (mode 0666 less the umask) for sequential writing; returns 0 or a failure number.
int hostCreate(HostFile& file, const char* name);

// Reads up to `size` bytes into `out`; returns how many (0 only at the end). Stops on an error.
std::uint32_t hostRead(HostFile& file, std::uint8_t* out, std::uint32_t size, CallSite site);

// Takes all `size` bytes for the file. Stops on an error or a full disk.
void hostWrite(HostFile& file, const std::uint8_t* bytes, std::uint32_t size, CallSite site);

// Pushes the write-behind bytes through to the operating system. Stops on failure.
void hostFlush(HostFile& file, CallSite site);

// Pushes what is pending (when writing) and closes. Stops on failure.
void hostClose(HostFile& file, CallSite site);

// Pushes every open file's write-behind bytes to the OS, ignoring errors; for the stops.
// Uses only write(2), so it may run in a signal handler.
void pushAllWriteBehind();

// Writes all `size` bytes to `fd`, retrying short writes; returns 0 or a failure number.
int writeFully(int fd, const std::uint8_t* bytes, std::uint32_t size);

}  // namespace frame
