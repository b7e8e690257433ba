// Fuzz harness for the base-name rule: the input, split at its 0x00 bytes, is
// the argument list; the base name must be the first argument, whole, and be
// that argument's own bytes rather than a copy. fldprg's script for a table of
// that name must then create the table by that name, as dBASE IV's dot prompt
// reads the line, or be the one comment that says the name cannot be typed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base_name.h"
#include "fuzz_support.h"
#include "structure_script.h"

namespace {

// A table of one field, NAME C 20.
constexpr std::uint8_t kTable[] = {
    0x03, 90, 5, 1, 0, 0, 0, 0, 65, 0, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    'N', 'A', 'M', 'E', 0, 0, 0, 0, 0, 0, 0, 'C', 0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x0D};

// The file name that dBASE IV's dot prompt takes from "create " + rest, or nothing when the line does
// not create one file by one name: the line must not break (CR, LF), its & would be a macro and &&
// a comment, a ; at its end would run it on into the next line, a blank or other control byte ends
// the name, a name in parentheses is an expression whose value is the name, ' is a quote, and DOS
// refuses " * ? < > | + , = [ ] in a file name (the last two are dBASE's quotes too).
bool createsExactly(std::string_view rest) {
  if (rest.empty()) return false;
  for (const char c : rest) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
    if (std::string_view("&;\"'()*?<>|+,=[]").find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments = {"prog"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (size > 0) arguments.push_back(current);

  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string_view name = frame::baseNameOf(static_cast<int>(arguments.size()), argv.data());

  const std::string expected = arguments.size() > 1 ? arguments[1] : std::string();
  FUZZ_CHECK(name == expected, name);
  FUZZ_CHECK(name.empty() || name.data() == argv[1], name);
  if (name.empty()) return 0;

  const std::string text = fuzz::runBody(fldprg::kProfile, fldprg::writeStructureScript, kTable, sizeof kTable, name);
  const std::vector<std::string> lines = fuzz::crLfLines(text);
  if (createsExactly(name)) {
    FUZZ_CHECK(lines.size() == 10, text);
    FUZZ_CHECK(lines[6] == "keyboard 'NAME'+m+'C20'+m+'n'", text);
    FUZZ_CHECK(lines[8] == "create " + std::string(name), text);
  } else {
    // One comment line, which dBASE passes over whatever it holds: it neither breaks nor ends in ;.
    FUZZ_CHECK(lines.size() == 1, text);
    FUZZ_CHECK(lines[0] == "* the table name " + fuzz::shownInAComment(name) +
                               " cannot be typed in dBASE IV: rename the table", text);
  }
  return 0;
}
