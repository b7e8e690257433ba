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

std::size_t widthOf(const Descriptor& d, bool wide) { return d[11] == 'C' && wide ? d[16] + 256 * d[17] : d[16]; }

bool readsWide(const TableFront& front, const std::uint8_t* data, std::size_t size) {
  std::size_t narrow = 0;
  std::size_t wide = 0;
  for (const Descriptor& d : front.descriptors) {
    narrow += widthOf(d, false);
    wide += widthOf(d, true);
  }
  const std::size_t recordLength = size >= 12 ? std::size_t{data[10]} | std::size_t{data[11]} << 8 : 0;
  return wide != narrow && wide + 1 == recordLength;
}

}  // namespace fuzz
