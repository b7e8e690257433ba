// Fuzz harness for sdfout's body: arbitrary bytes as NAME.dbf, the SDF text
// compared with the one a plain reading of the same bytes gives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dbf_model.h"
#include "fuzz_support.h"
#include "sdf_export.h"

namespace {

constexpr std::uint8_t kEndMark = 0x1A;

// Records start after the terminator, or at the header length when that lies
// further on; each is a flag byte and the summed widths (wide character fields
// counted whole when the record length says so), filled up with 0x1A
// at the end of the file, and a 0x1A where a record would begin ends them.
std::string expectedSdf(const std::uint8_t* data, std::size_t size) {
  const fuzz::TableFront front = fuzz::readTableFront(data, size);
  // The wide reading holds only where the header's record length bears it out.
  const bool wide = fuzz::readsWide(front, data, size);
  std::size_t width = 0;
  for (const fuzz::Descriptor& d : front.descriptors) width += fuzz::widthOf(d, wide);
  std::size_t at = front.end;
  if (size >= 10) {
    const std::size_t headerLength = data[8] | (data[9] << 8);
    if (headerLength > at) at = headerLength < size ? headerLength : size;
  }
  std::string text;
  while (at < size && data[at] != kEndMark) {
    ++at;  // the deletion flag
    for (std::size_t i = 0; i < width; ++i, ++at) {
      text += static_cast<char>(at < size ? data[at] : kEndMark);
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::runBody(sdfout::kProfile, sdfout::writeSdfText, data, size);
  FUZZ_CHECK(text == expectedSdf(data, size), text);
  return 0;
}
