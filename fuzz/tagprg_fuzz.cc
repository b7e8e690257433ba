// Fuzz harness for tagprg's body: arbitrary bytes as NAME.mdx. The script must
// keep its shape whatever the index holds: one line per counted tag, the
// closing lines, no line break or 0x1A but the CR LF ends, and the flags of each
// tag header at the end of its line. No line may be read by dBASE otherwise than
// as written: a tag whose texts hold & or end in ; is a comment, and is not deleted.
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

// Where the header of tag `e` lies: the entry's page number times 512, in 32 bits.
std::uint64_t headerOf(const std::uint8_t* data, std::size_t size, std::uint32_t e) {
  const std::uint64_t entry = 544 + 32 * e;
  std::uint32_t page = 0;
  for (int i = 3; i >= 0; --i) page = (page << 8) | byteAt(data, size, entry + i);
  return std::uint32_t{page * 512u};
}

// The bytes from `from` up to `end`, stopping before the first one not above `lastEnd`; CR, LF
// and 0x1A as the script writes them, blanks.
std::string textAt(const std::uint8_t* data, std::size_t size, std::uint64_t from, std::uint64_t end,
                   std::uint8_t lastEnd, bool* ended = nullptr) {
  std::string text;
  for (std::uint64_t at = from; at < end; ++at) {
    const std::uint8_t byte = byteAt(data, size, at);
    if (byte <= lastEnd) {
      if (ended != nullptr) *ended = true;
      return text;
    }
    text += byte == 0x0D || byte == 0x0A || byte == 0x1A ? ' ' : static_cast<char>(byte);
  }
  if (ended != nullptr) *ended = false;
  return text;
}

struct Tag {
  std::string name, key, condition;
};

Tag tagOf(const std::uint8_t* data, std::size_t size, std::uint32_t e) {
  const std::uint64_t entry = 544 + 32 * e;
  const std::uint64_t header = headerOf(data, size, e);
  Tag tag;
  tag.name = textAt(data, size, entry + 4, entry + 32, 1);
  tag.key = textAt(data, size, header + 24, header + 256, 1);
  bool ended = false;
  tag.condition = textAt(data, size, header + 762, header + 768, 1, &ended);
  if (!ended) tag.condition += textAt(data, size, header + 768, header + 1024, 0);
  if (tag.name.empty()) tag.name = tag.key;
  return tag;
}

// Whether dBASE reads the text in a command line as it stands: no macro, and no ; at its end
// (blanks and tabs aside) that would run the line on into the next one.
bool readAsWritten(const std::string& text) {
  if (text.find('&') != std::string::npos) return false;
  const std::size_t last = text.find_last_not_of(" \t");
  return last == std::string::npos || text[last] != ';';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::runBody(tagprg::kProfile, tagprg::writeIndexScript, data, size);
  FUZZ_CHECK(text.find('\x1A') == std::string::npos, text);
  const std::vector<std::string> lines = fuzz::crLfLines(text);
  const std::uint32_t count = byteAt(data, size, 28);
  std::string deleted;
  for (std::uint32_t e = 0; e < count && e < lines.size(); ++e) {
    const Tag tag = tagOf(data, size, e);
    const std::string& line = lines[e];
    if (!readAsWritten(tag.name) || !readAsWritten(tag.key) || !readAsWritten(tag.condition)) {
      FUZZ_CHECK(line == "* tag " + fuzz::shownInAComment(tag.name) +
                             " skipped: dBASE IV cannot take its name or expressions as written", text);
      continue;
    }
    std::string head = "index on " + tag.key + " tag " + tag.name;
    if (!tag.condition.empty()) head += " for " + tag.condition;
    const std::uint8_t format = byteAt(data, size, headerOf(data, size, e) + 8);
    const bool descending = (format & 0x08) != 0;
    const bool unique = (format & 0x40) != 0;
    FUZZ_CHECK(line == head + (descending ? " descending" : "") + (unique ? " unique" : ""), text);
    deleted += (deleted.empty() ? "delete tag " : ",") + tag.name;
  }
  FUZZ_CHECK(lines.size() == count + 4 + (deleted.empty() ? 0 : 1), text);
  FUZZ_CHECK(lines[count] == "reindex", text);
  FUZZ_CHECK(lines[count + 1].empty(), text);
  FUZZ_CHECK(lines[count + 2] == "Procedure del_tags", text);
  if (!deleted.empty()) FUZZ_CHECK(lines[count + 3] == deleted, text);
  FUZZ_CHECK(lines.back() == "return", text);
  // Whatever dBASE runs of the script is read as written.
  for (const std::string& line : lines) {
    if (line.starts_with("*")) continue;
    FUZZ_CHECK(readAsWritten(line), text);
  }
  return 0;
}
