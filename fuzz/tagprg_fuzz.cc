// Fuzz harness for tagprg's body: arbitrary bytes as NAME.mdx. The script must
// keep its shape whatever the index holds: one "index on" line per counted tag,
// the closing lines, no line break or 0x1A but the CR LF ends, and the flags
// of each tag header at the end of its line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "index_script.h"

namespace {

// The byte at `offset`, or 0 beyond the end, as a cleared block reads it.
std::uint8_t byteAt(const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
  return offset < size ? data[offset] : 0;
}

// The key-format byte of tag `e`: its header lies at the entry's page number times 512, in 32 bits.
std::uint8_t keyFormatOf(const std::uint8_t* data, std::size_t size, std::uint32_t e) {
  const std::uint64_t entry = 544 + 32 * e;
  std::uint32_t page = 0;
  for (int i = 3; i >= 0; --i) page = (page << 8) | byteAt(data, size, entry + i);
  const std::uint32_t header = page * 512u;
  return byteAt(data, size, std::uint64_t{header} + 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::runBody(tagprg::kProfile, tagprg::writeIndexScript, data, size);
  FUZZ_CHECK(text.find('\x1A') == std::string::npos, text);
  const std::vector<std::string> lines = fuzz::crLfLines(text);
  const std::uint32_t count = byteAt(data, size, 28);
  FUZZ_CHECK(lines.size() == count + 4 + (count > 0 ? 1 : 0), text);
  for (std::uint32_t e = 0; e < count; ++e) {
    const std::string& line = lines[e];
    FUZZ_CHECK(line.starts_with("index on ") && line.find(" tag ") != std::string::npos, text);
    const std::uint8_t format = keyFormatOf(data, size, e);
    const bool descending = (format & 0x08) != 0;
    const bool unique = (format & 0x40) != 0;
    if (unique) FUZZ_CHECK(line.ends_with(descending ? " descending unique" : " unique"), text);
    if (descending && !unique) FUZZ_CHECK(line.ends_with(" descending"), text);
  }
  FUZZ_CHECK(lines[count] == "reindex", text);
  FUZZ_CHECK(lines[count + 1].empty(), text);
  FUZZ_CHECK(lines[count + 2] == "Procedure del_tags", text);
  if (count > 0) FUZZ_CHECK(lines[count + 3].starts_with("delete tag "), text);
  FUZZ_CHECK(lines.back() == "return", text);
  return 0;
}
