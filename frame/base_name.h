// The base name: the first word of the command line, byte for byte.
#pragma once

#include <string_view>

namespace frame {

// First word of argv[1..] joined by single blanks; bytes 0 to 32 separate words. Empty when there is none.
std::string_view baseNameOf(int argc, char* const* argv);

}  // namespace frame
