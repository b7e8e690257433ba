// A second reading of the front of a dBASE table, written apart from the
// frame's, from which the sdfout and fldprg harnesses derive what the
// programs must make of arbitrary bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

using Descriptor = std::array<std::uint8_t, 32>;

struct TableFront {
  std::vector<Descriptor> descriptors;  // the complete 32-byte blocks before the terminator
  std::size_t end = 0;                  // file offset just past the terminator, or the size
};

// Header of 32 bytes, then 32-byte blocks until one begins with 0x0D (taken
// with it) or the file ends (an incomplete block is dropped); 0x1A is data here.
TableFront readTableFront(const std::uint8_t* data, std::size_t size);

// Whether the character fields are read wide, each at its width byte plus 256 times
// its decimal byte: only where that differs from the width bytes alone and the
// record length at header offset 10, the deletion flag counted, says so.
bool readsWide(const TableFront& front, const std::uint8_t* data, std::size_t size);

// A field's width in the table's reading.
std::size_t widthOf(const Descriptor& d, bool wide);

}  // namespace fuzz
