// Fuzz harness for fldprg's body: arbitrary bytes as NAME.dbf. Every keyboard
// line is evaluated as the dBASE string expression it is, and the keys it
// queues must be the ones the design screen takes for that descriptor.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dbf_model.h"
#include "fuzz_support.h"
#include "structure_script.h"

namespace {

// The six preamble lines for a table of `size` bytes at `data`: the type-ahead
// holds 21 keys for each descriptor the header length leaves room for, and 2.
std::vector<std::string> preambleOf(const std::uint8_t* data, std::size_t size) {
  std::size_t fields = 0;
  if (size >= 32) {
    const std::size_t headerLength = data[8] | data[9] << 8;
    if (headerLength >= 33) fields = (headerLength - 33) / 32;
  }
  const std::size_t keys = 2 + 21 * fields;
  const std::size_t typeahead = keys <= 2000 ? 2000 : std::min<std::size_t>(keys, 32000);
  return {"close all", "clear all", "set safety on", "set dbtrap off",
          "set typeahead to " + std::to_string(typeahead), "m=chr(13)"};
}

// The value of an expression of 'text', "text" and m pieces joined by +, with
// m standing for Enter; nothing when it is not such an expression.
std::optional<std::string> evaluate(std::string_view expression) {
  std::string value;
  std::size_t at = 0;
  for (;;) {
    if (at >= expression.size()) return std::nullopt;
    const char c = expression[at];
    if (c == 'm') {
      value += '\r';
      ++at;
    } else if (c == '\'' || c == '"') {
      const std::size_t close = expression.find(c, at + 1);
      if (close == std::string_view::npos) return std::nullopt;
      value += expression.substr(at + 1, close - at - 1);
      at = close + 1;
    } else {
      return std::nullopt;
    }
    if (at == expression.size()) return value;
    if (expression[at] != '+') return std::nullopt;
    ++at;
  }
}

std::string nameOf(const fuzz::Descriptor& d) {
  std::string name;
  for (std::size_t i = 0; i < 10; ++i) {
    if (d[i] > 0x20) name += static_cast<char>(d[i]);
  }
  return name;
}

// A character field with a decimal byte is wider than 255 bytes: its high byte is stored there.
bool isWideCharacter(const fuzz::Descriptor& d) { return d[11] == 'C' && d[17] != 0; }

// The keystrokes for a field the design screen can take, or nothing for another type or a wide character field.
std::optional<std::string> keystrokesOf(const fuzz::Descriptor& d) {
  const char type = static_cast<char>(d[11]);
  if (std::string_view("CNFDLM").find(type) == std::string_view::npos || isWideCharacter(d)) return std::nullopt;
  std::string keys = nameOf(d) + '\r' + type;
  if (type == 'C' || type == 'N' || type == 'F') keys += std::to_string(d[16]) + '\r';
  if (type == 'N') keys += std::to_string(d[17]) + '\r';
  if (type != 'L' && type != 'M') keys += 'n';
  return keys;
}

std::string skippedLineOf(const fuzz::Descriptor& d) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (isWideCharacter(d)) {
    return "* field " + nameOf(d) + " skipped: a character field of " + std::to_string(d[16] + 256 * d[17]) +
           " bytes is wider than dBASE IV allows";
  }
  return "* field " + nameOf(d) + " skipped: type 0x" + kHex[d[11] >> 4] + kHex[d[11] & 0x0F] +
         " is not C, N, F, D, L or M";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text =
      fuzz::runBody(fldprg::kProfile, fldprg::writeStructureScript, data, size);
  const std::vector<std::string> lines = fuzz::crLfLines(text);
  const fuzz::TableFront front = fuzz::readTableFront(data, size);
  const std::vector<std::string> preamble = preambleOf(data, size);
  FUZZ_CHECK(lines.size() == preamble.size() + front.descriptors.size() + 3, text);
  for (std::size_t i = 0; i < preamble.size(); ++i) FUZZ_CHECK(lines[i] == preamble[i], text);
  for (std::size_t f = 0; f < front.descriptors.size(); ++f) {
    const std::string& line = lines[preamble.size() + f];
    const std::optional<std::string> keys = keystrokesOf(front.descriptors[f]);
    if (!keys) {
      FUZZ_CHECK(line == skippedLineOf(front.descriptors[f]), text);
      continue;
    }
    const std::string_view head = "keyboard ";
    FUZZ_CHECK(line.starts_with(head), text);
    FUZZ_CHECK(evaluate(std::string_view(line).substr(head.size())) == keys, text);
  }
  const std::size_t closing = preamble.size() + front.descriptors.size();
  FUZZ_CHECK(lines[closing] == "keyboard chr(23)+'n'", text);
  FUZZ_CHECK(lines[closing + 1] == "create " + std::string(fuzz::kBaseName), text);
  FUZZ_CHECK(lines[closing + 2] == "set typeahead to 20", text);
  return 0;
}
