// The descriptor area read block by block from a byte array, with no
// ByteReader and no buffering, so it shares no code with what it checks.
#include "dbf_model.h"

#include <algorithm>

namespace fuzz {

TableFront readTableFront(const std::uint8_t* data, std::size_t size) {
  TableFront front;
  std::size_t at = std::min<std::size_t>(size, 32);
  while (at < size) {
    if (data[at] == 0x0D) {
      front.end = at + 1;
      return front;
    }
    if (size - at < 32) break;
    Descriptor block;
    std::copy(data + at, data + at + 32, block.begin());
    front.descriptors.push_back(block);
    at += 32;
  }
  front.end = size;
  return front;
}

}  // namespace fuzz
