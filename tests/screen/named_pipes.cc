// The other end of two named pipes, for the screen test of a break that ends a wait
// on a pipe (Windows): \\.\pipe\NAME.dbf gives the first COUNT bytes of FILE and then
// nothing more, and \\.\pipe\NAME.asc takes whatever comes. It says "ready" once both
// pipes are there, and ends when the reader of NAME.dbf has gone.
//   named_pipes NAME FILE COUNT
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

HANDLE makePipe(const std::string& name, DWORD direction) {
  constexpr DWORD kBufferSize = 65536;
  return CreateNamedPipeA(name.c_str(), direction, PIPE_TYPE_BYTE | PIPE_WAIT, 1, kBufferSize, kBufferSize, 0,
                          nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: named_pipes NAME FILE COUNT\n");
    return 2;
  }
  const std::string pipes = std::string("\\\\.\\pipe\\") + argv[1];
  FILE* file = std::fopen(argv[2], "rb");
  if (file == nullptr) return 3;
  char bytes[65536];
  const std::size_t size = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  const std::size_t count = std::strtoul(argv[3], nullptr, 10);
  const HANDLE table = makePipe(pipes + ".dbf", PIPE_ACCESS_OUTBOUND);
  const HANDLE output = makePipe(pipes + ".asc", PIPE_ACCESS_INBOUND);
  if (table == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) return 4;
  std::printf("ready\n");
  std::fflush(stdout);
  // The program opens its table first, then its output.
  ConnectNamedPipe(table, nullptr);
  DWORD done = 0;
  WriteFile(table, bytes, static_cast<DWORD>(count < size ? count : size), &done, nullptr);
  ConnectNamedPipe(output, nullptr);
  char taken[4096];
  while (ReadFile(output, taken, sizeof taken, &done, nullptr) && done > 0) {
  }
  return 0;
}
