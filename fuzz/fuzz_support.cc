// Memory files keep the fuzzers off the disk and away from each other's
// scratch files; the frame still sees a regular file, so its
// write-behind is exercised as in a real run.
#include "fuzz_support.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host.h"

namespace fuzz {
namespace {

MemoryFile makeMemoryFile(const char* label) {
  MemoryFile file;
  file.fd = ::memfd_create(label, MFD_CLOEXEC);
  if (file.fd < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  file.path = "/proc/self/fd/" + std::to_string(file.fd);
  return file;
}

}  // namespace

MemoryFile& inputFile() {
  static MemoryFile file = makeMemoryFile("fuzz-input");
  return file;
}

MemoryFile& outputFile() {
  static MemoryFile file = makeMemoryFile("fuzz-output");
  return file;
}

void setContents(const MemoryFile& file, const std::uint8_t* data, std::size_t size) {
  if (::ftruncate(file.fd, 0) != 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(file.fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
}

std::string contentsOf(const MemoryFile& file) {
  struct stat info;
  if (::fstat(file.fd, &info) != 0) std::abort();
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(file.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

std::string runBody(const frame::FrameProfile& profile, frame::ConverterBody body, const std::uint8_t* data,
                    std::size_t size, std::string_view baseName) {
  static const bool prepared = (frame::hostPrepareProcess(), true);
  (void)prepared;
  setContents(inputFile(), data, size);
  if (frame::convertFiles(profile, body, inputFile().path.c_str(), outputFile().path.c_str(), baseName) != 0) {
    fail("the input opens", "");
  }
  return contentsOf(outputFile());
}

void fail(const char* what, std::string_view output) {
  std::fprintf(stderr, "invariant broken: %s\noutput (%zu bytes):\n", what, output.size());
  std::fwrite(output.data(), 1, output.size() < 2000 ? output.size() : 2000, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

std::vector<std::string> crLfLines(const std::string& output) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t at = 0; at < output.size(); ++at) {
    const char c = output[at];
    if (c == '\n') fail("LF without CR", output);
    if (c != '\r') {
      line += c;
      continue;
    }
    if (at + 1 == output.size() || output[at + 1] != '\n') fail("CR without LF", output);
    lines.push_back(line);
    line.clear();
    ++at;
  }
  if (!line.empty()) fail("output not ended with CR LF", output);
  return lines;
}

std::string shownInAComment(std::string_view name) {
  std::string shown;
  for (const char c : name) shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return shown;
}

}  // namespace fuzz
