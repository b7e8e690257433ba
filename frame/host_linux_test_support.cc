// Test helpers over POSIX (scratch folders, fork and a pipe for a child
// process); test code may allocate freely.
#include "test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace frame_test {

ScratchFolder::ScratchFolder() {
  char pattern[] = "/tmp/frame-test-XXXXXX";
  root = ::mkdtemp(pattern);
}

ScratchFolder::~ScratchFolder() { std::filesystem::remove_all(root); }

std::string ScratchFolder::path(const std::string& name) const { return root + "/" + name; }

int missingFolderFailure() { return 2; }

const char* missingPath() { return "/nonexistent-folder/t.asc"; }

const char* nullDevice() { return "/dev/null"; }

const char* fullDevice() { return "/dev/full"; }

bool makeSymbolicLink(const std::string& target, const std::string& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0 || errno == EEXIST;
}

void makeHardLink(const std::string& target, const std::string& link) {
  if (::link(target.c_str(), link.c_str()) != 0 && errno != EEXIST) std::abort();
}

std::intptr_t pipeHolding(const std::string& bytes) {
  int ends[2];
  if (::pipe(ends) != 0 || ::write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
  ::close(ends[1]);
  return ends[0];
}

std::string writtenToStandardStream(int stream, const std::function<void()>& write) {
  ScratchFolder folder;
  std::fflush(nullptr);
  const int saved = ::dup(stream);
  const int file = ::open(folder.path("stream").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (saved < 0 || file < 0 || ::dup2(file, stream) < 0) std::abort();
  ::close(file);
  write();
  ::dup2(saved, stream);
  ::close(saved);
  return folder.read("stream");
}

const char* textLineEnd() { return "\n"; }

ChildResult runInChild(const std::function<void()>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    body();
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  ChildResult result;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace frame_test
