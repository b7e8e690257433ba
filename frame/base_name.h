// The base name: the first argument, whole, byte for byte.
#pragma once

#include <string_view>

namespace frame {

// argv[1] whole, as the host's command-line rules deliver it; later arguments are ignored. Empty
// when there is no argument or the first is empty. On Linux the shell has split the line (a quoted
// name keeps its blanks); on Windows the C runtime's start-up splits the command line by Windows'
// own rules (double quotes, backslashes before them), with no wildcard expansion (host_windows.cc,
// _dowildcard). DOS's command line has no quoting: the DOS start cuts the command tail into words
// at every byte up to the blank (host_dos_command_tail.cc, splitCommandTail), so there argv[1] is
// the first word.
std::string_view baseNameOf(int argc, char* const* argv);

}  // namespace frame
