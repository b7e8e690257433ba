// Sequential files over the host: read-ahead and write-behind through one
// fixed buffer each, from the host's buffers (host.h), as DOS's own buffers did, and the one
// loop that hands bytes over to a file. Character devices pass every operation straight through.
// frame/README.md's glossary says what hand on, take, push, pending and hand over mean here.
#pragma once

#include <cstdint>

#include "failure.h"
#include "host.h"

namespace frame {

// Sequential files that may have a buffer at once; a program needs one reader and
// one writer. 4 (frame/CMakeLists.txt), or what the host's toolchain file sets
// (cmake/toolchains/dos-com.cmake: 2, the most that a DOS program buffers).
inline constexpr int kHostBufferSlots = FRAME_HOST_BUFFER_SLOTS;
// Inputs of any kind that may be open at once; a program needs one.
inline constexpr int kOpenInputSlots = 4;

struct SequentialFile {
  HostHandle handle;
  bool characterDevice = false;
  bool writing = false;
  std::uint8_t* buffer = nullptr;  // one of the host's buffers, or null for a device
  std::uint32_t capacity = 0;      // bytes that `buffer` holds
  std::uint32_t count = 0;         // valid bytes in `buffer`
  std::uint32_t next = 0;          // reading: next byte to hand out; writing: bytes already pushed
};

// Opens an existing file for sequential reading; returns 0 or a failure number.
int openSequential(SequentialFile& file, const char* name);

// Creates `name` new for sequential writing, in place of an old output of that name, or
// opens the device or pipe it names; returns 0 or a failure number, 5 when `name` leads
// to an open input, which is then left as it was.
int createSequential(SequentialFile& file, const char* name);

// Reads up to `size` bytes into `out`; returns how many (0 only at the end). Stops on an error.
std::uint32_t readSequential(SequentialFile& file, std::uint8_t* out, std::uint32_t size, CallSite site);

// Puts the read position of a file opened for reading at `offset` from its start, the
// read-ahead dropped. Stops on an error: a pipe has no position, and an offset beyond
// 32 bits none that a seek reaches (156).
void seekSequential(SequentialFile& file, std::uint64_t offset, CallSite site);

// Copies all `size` bytes into the write-behind, which takes them and is pushed when full; a
// device has them handed over at once. Stops on an error or a full disk.
void writeSequential(SequentialFile& file, const std::uint8_t* bytes, std::uint32_t size, CallSite site);

// For the record path, on a file with a buffer: the count of unread read-ahead bytes
// from `buffer + next`, refilled by one host read when none is left (0 only at the end). Stops on an error.
std::uint32_t readAhead(SequentialFile& file, CallSite site);

// For the record path, on a file with a buffer: the `size` bytes placed at `buffer + count`
// join the write-behind, which is pushed when full. Stops on an error or a full disk.
void takeWriteBehind(SequentialFile& file, std::uint32_t size, CallSite site);

// Pushes the pending bytes to the host. Stops on failure.
void flushSequential(SequentialFile& file, CallSite site);

// Pushes what is pending (when writing) and closes. Stops on failure.
void closeSequential(SequentialFile& file, CallSite site);

// Notes `handle` as an open input, which no output may be; false when too many are open.
bool noteOpenInput(HostHandle handle);

// Forgets the input `handle`, at its close.
void forgetOpenInput(HostHandle handle);

// Pushes every open output's pending bytes to the host, ignoring errors;
// for the stops, and safe to run from the break.
void pushAllWriteBehind();

}  // namespace frame
