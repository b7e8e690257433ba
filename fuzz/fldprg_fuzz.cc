// Fuzz harness for fldprg's body: arbitrary bytes as NAME.dbf. Every keyboard
// line is evaluated as the dBASE string expression it is, and the keys it
// queues must be the ones the design screen takes for that descriptor; a field
// beyond dBASE IV's limits, one without a name or with a name typed before (in
// upper case), or one the type-ahead size leaves no room for, must get its
// comment instead.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dbf_model.h"
#include "fuzz_support.h"
#include "structure_script.h"

namespace {

// The type-ahead size for a table of `size` bytes at `data`: 21 keys for each
// descriptor the header length leaves room for, and 2.
std::size_t typeaheadOf(const std::uint8_t* data, std::size_t size) {
  std::size_t fields = 0;
  if (size >= 32) {
    const std::size_t headerLength = data[8] | data[9] << 8;
    if (headerLength >= 33) fields = (headerLength - 33) / 32;
  }
  const std::size_t keys = 2 + 21 * fields;
  return keys <= 2000 ? 2000 : std::min<std::size_t>(keys, 32000);
}

std::vector<std::string> preambleOf(std::size_t typeahead) {
  return {"close all", "clear all", "set safety on", "set dbtrap off",
          "set typeahead to " + std::to_string(typeahead), "m=chr(13)"};
}

// The value of an expression of 'text', "text", chr(38) and m pieces joined by
// +, with m standing for Enter; nothing when it is not such an expression. An
// & would be a macro to dBASE, so none may stand in a quoted piece.
std::optional<std::string> evaluate(std::string_view expression) {
  std::string value;
  std::size_t at = 0;
  for (;;) {
    if (at >= expression.size()) return std::nullopt;
    const char c = expression[at];
    constexpr std::string_view kAmpersand = "chr(38)";
    if (c == 'm') {
      value += '\r';
      ++at;
    } else if (expression.substr(at).starts_with(kAmpersand)) {
      value += '&';
      at += kAmpersand.size();
    } else if (c == '\'' || c == '"') {
      const std::size_t close = expression.find(c, at + 1);
      if (close == std::string_view::npos) return std::nullopt;
      const std::string_view text = expression.substr(at + 1, close - at - 1);
      if (text.find('&') != std::string_view::npos) return std::nullopt;
      value += text;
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

// Why dBASE IV's design screen refuses a field whose type it has, in the words
// of fldprg's comment, or nothing when it takes it: C of 1 to 254 bytes (in a
// table read wide, a decimal byte holds a wide field's high byte), N and F of 1
// to 20 digits, and N decimals of at most 18 and fewer than the width, unless 0.
std::optional<std::string> refusalOf(const fuzz::Descriptor& d, bool wide) {
  const char type = static_cast<char>(d[11]);
  if (type != 'C' && type != 'N' && type != 'F') return std::nullopt;
  const std::size_t width = fuzz::widthOf(d, wide);
  const std::string kind = type == 'C' ? "character" : type == 'N' ? "numeric" : "float";
  const std::string field = "a " + kind + " field of " + std::to_string(width) + (type == 'C' ? " bytes" : " digits");
  const std::size_t widest = type == 'C' ? 254 : 20;
  if (width == 0) return field + " is narrower than dBASE IV allows";
  if (width > widest) return field + " is wider than dBASE IV allows";
  if (type == 'N' && (d[17] > 18 || (d[17] != 0 && d[17] >= width))) {
    return field + " cannot hold " + std::to_string(d[17]) + " decimals in dBASE IV";
  }
  return std::nullopt;
}

bool isDesignType(const fuzz::Descriptor& d) {
  return std::string_view("CNFDLM").find(static_cast<char>(d[11])) != std::string_view::npos;
}

// The keystrokes the design screen takes for a field of one of its types.
std::string keystrokesOf(const fuzz::Descriptor& d) {
  const char type = static_cast<char>(d[11]);
  std::string keys = nameOf(d) + '\r' + type;
  if (type == 'C' || type == 'N' || type == 'F') keys += std::to_string(d[16]) + '\r';
  if (type == 'N') keys += std::to_string(d[17]) + '\r';
  if (type != 'L' && type != 'M') keys += 'n';
  return keys;
}

// A field without a name is named by its place among the descriptors, from 1.
std::string skippedLineOf(const fuzz::Descriptor& d, std::size_t place, std::string_view why) {
  const std::string name = nameOf(d);
  return "* field " + (name.empty() ? "number " + std::to_string(place) : name) + " skipped: " + std::string(why);
}

std::string upperCaseOf(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

std::string unknownTypeWhy(const fuzz::Descriptor& d) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("type 0x") + kHex[d[11] >> 4] + kHex[d[11] & 0x0F] + " is not C, N, F, D, L or M";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text =
      fuzz::runBody(fldprg::kProfile, fldprg::writeStructureScript, data, size);
  const std::vector<std::string> lines = fuzz::crLfLines(text);
  const fuzz::TableFront front = fuzz::readTableFront(data, size);
  const bool wide = fuzz::readsWide(front, data, size);
  const std::size_t typeahead = typeaheadOf(data, size);
  const std::vector<std::string> preamble = preambleOf(typeahead);
  FUZZ_CHECK(lines.size() == preamble.size() + front.descriptors.size() + 3, text);
  for (std::size_t i = 0; i < preamble.size(); ++i) FUZZ_CHECK(lines[i] == preamble[i], text);
  // The keys queued so far, with the closing line's 2; once a field finds no room, no later one is typed.
  std::size_t queued = 2;
  bool full = false;
  // The names typed so far, in upper case: the design screen takes none twice.
  std::set<std::string> typed;
  for (std::size_t f = 0; f < front.descriptors.size(); ++f) {
    const fuzz::Descriptor& d = front.descriptors[f];
    const std::string& line = lines[preamble.size() + f];
    std::optional<std::string> why;
    if (full) {
      why = "the type-ahead buffer is full";
    } else if (!isDesignType(d)) {
      why = unknownTypeWhy(d);
    } else {
      why = refusalOf(d, wide);
    }
    if (!why && nameOf(d).empty()) {
      why = "it has no name";
    } else if (!why && typed.contains(upperCaseOf(nameOf(d)))) {
      why = "an earlier field has the same name";
    }
    const std::string keys = keystrokesOf(d);
    if (!why && queued + keys.size() > typeahead) {
      full = true;
      why = "the type-ahead buffer is full";
    }
    if (why) {
      FUZZ_CHECK(line == skippedLineOf(d, f + 1, *why), text);
      continue;
    }
    queued += keys.size();
    typed.insert(upperCaseOf(nameOf(d)));
    const std::string_view head = "keyboard ";
    FUZZ_CHECK(line.starts_with(head), text);
    FUZZ_CHECK(evaluate(std::string_view(line).substr(head.size())) == keys, text);
  }
  FUZZ_CHECK(queued <= typeahead, text);
  const std::size_t closing = preamble.size() + front.descriptors.size();
  FUZZ_CHECK(lines[closing] == "keyboard chr(23)+'n'", text);
  FUZZ_CHECK(lines[closing + 1] == "create " + std::string(fuzz::kBaseName), text);
  FUZZ_CHECK(lines[closing + 2] == "set typeahead to 20", text);
  return 0;
}
