// Fuzz harness for the base-name rule: the input, split at its 0x00 bytes, is
// the argument list; the base name must be the first word of the arguments
// joined by blanks, and lie inside one argument.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base_name.h"
#include "fuzz_support.h"

namespace {

bool separates(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string firstWordOf(const std::string& line) {
  std::size_t from = 0;
  while (from < line.size() && separates(line[from])) ++from;
  std::size_t to = from;
  while (to < line.size() && !separates(line[to])) ++to;
  return line.substr(from, to - from);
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

  std::string joined;
  for (std::size_t i = 1; i < arguments.size(); ++i) joined += (i > 1 ? " " : "") + arguments[i];
  FUZZ_CHECK(name == firstWordOf(joined), name);
  if (name.empty()) return 0;
  bool inside = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const char* begin = arguments[i].data();
    const std::less_equal<const char*> notAfter;
    inside = inside || (notAfter(begin, name.data()) && notAfter(name.data() + name.size(), begin + arguments[i].size()));
  }
  FUZZ_CHECK(inside, name);
  return 0;
}
