// What every fuzz harness shares: an input file held in memory, named through
// /proc/self/fd so that the frame opens it as it would any regular file; an
// output in a scratch folder of each run's own, which the frame creates new;
// and the checks that stop a run with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter_frame.h"

namespace fuzz {

// A memory file and the path by which the frame's services reach it.
struct MemoryFile {
  int fd = -1;
  std::string path;
};

// The input file of this process, made on first use.
MemoryFile& inputFile();

// Replaces the file's bytes with `size` bytes from `data`.
void setContents(const MemoryFile& file, const std::uint8_t* data, std::size_t size);

// The bytes of the output of the run under way, as they stand now; none when there is none.
std::string outputContents();

// Removes the output of the run under way and its scratch folder, for a stop that ends it.
void removeScratchOfAStop();

// Whether a body runs through runBody now.
bool runUnderWay();

// The base name every body is given.
inline constexpr std::string_view kBaseName = "fuzz";

// Runs a body through the frame's own convertFiles, with `data` as the input
// file and the files closed in the order of `profile`; returns the bytes of the output.
// Each run starts with no output file, as a first run in a folder does: what an earlier
// run wrote is never there for the frame to find. A stop of the frame aborts (see
// fuzz_support.cc), so that the fuzzer keeps the input.
std::string runBody(const frame::FrameProfile& profile, frame::ConverterBody body, const std::uint8_t* data,
                    std::size_t size, std::string_view baseName = kBaseName);

// Reports a broken invariant with the output that broke it, and aborts, so the
// fuzzer keeps the input and a replay fails.
[[noreturn]] void fail(const char* what, std::string_view output);

// The output's lines without their CR LF ends; fails unless the output is
// empty or ends with CR LF, and unless each CR and LF is part of a CR LF pair.
std::vector<std::string> crLfLines(const std::string& output);

// `name` as a comment line shows it: each byte below 0x20 and DEL as '?'.
std::string shownInAComment(std::string_view name);

}  // namespace fuzz

#define FUZZ_CHECK(condition, output) \
  do {                                \
    if (!(condition)) ::fuzz::fail(#condition, (output)); \
  } while (0)
