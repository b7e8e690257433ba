// The input is a memory file, which keeps the fuzzers off the disk and away from each
// other's scratch files; the frame still sees a regular file, so its read-ahead is
// exercised as in a real run. The output must be a name the frame may remove and create,
// so it lives in a scratch folder of each run's own, in memory where /dev/shm is.
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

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

void setContents(const MemoryFile& file, const std::uint8_t* data, std::size_t size) {
  if (::ftruncate(file.fd, 0) != 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(file.fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
}

namespace {

// The scratch folder of the run under way, and the output's name in it; empty between runs.
std::string scratchFolder;
std::string currentOutput;

// Makes the run's scratch folder, in memory where /dev/shm is.
void makeScratch() {
  std::string pattern = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/dbconv-fuzz-XXXXXX");
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  scratchFolder = pattern;
  currentOutput = pattern + "/fuzz.out";
}

// Removes the output and its folder, which nothing else has written to.
void removeScratch() {
  if (scratchFolder.empty()) return;
  ::unlink(currentOutput.c_str());
  ::rmdir(scratchFolder.c_str());
  scratchFolder.clear();
  currentOutput.clear();
}

}  // namespace

void removeScratchOfAStop() { removeScratch(); }

bool runUnderWay() { return !scratchFolder.empty(); }

std::string outputContents() {
  std::ifstream in(currentOutput, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string runBody(const frame::FrameProfile& profile, frame::ConverterBody body, const std::uint8_t* data,
                    std::size_t size, std::string_view baseName) {
  static const bool prepared = (frame::hostPrepareProcess(), true);
  (void)prepared;
  setContents(inputFile(), data, size);
  // A folder of its own for each run, so that the frame never finds what an earlier run wrote.
  makeScratch();
  if (frame::convertFiles(profile, body, inputFile().path.c_str(), currentOutput.c_str(), baseName) != 0) {
    removeScratch();
    fail("the input opens", "");
  }
  std::string output = outputContents();
  removeScratch();
  return output;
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

// The frame ends the program through _exit at a stop (after its failure line) and at a
// break, which the fuzzer would take for the end of the whole run and keep no input. The
// harnesses are linked with -Wl,--wrap=_exit (fuzz/CMakeLists.txt), so that the frame's
// call comes here instead, and aborts as a broken invariant does while a run is under way.
// Any other _exit (the C library's own exit, where it is linked in statically) goes on.
extern "C" [[noreturn]] void __real__exit(int status);

extern "C" [[noreturn]] void __wrap__exit(int status) {
  if (!fuzz::runUnderWay()) __real__exit(status);
  char what[64];
  std::snprintf(what, sizeof what, "the run ended the program with status %d", status);
  const std::string output = fuzz::outputContents();
  fuzz::removeScratchOfAStop();
  fuzz::fail(what, output);
}
