// Helpers for the frame's unit tests: scratch files, and running code that
// may stop the program in a child process.
#pragma once

#include <functional>
#include <string>

namespace frame_test {

// A fresh folder, removed with its files when the object goes.
struct ScratchFolder {
  ScratchFolder();
  ~ScratchFolder();
  std::string path(const std::string& name) const;
  std::string write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  std::string root;
};

// How a child process ended: its exit status and what it wrote to stdout.
struct ChildResult {
  int status = -1;
  std::string out;
};

// Runs `body` in a child process; its return ends the child with status 0.
ChildResult runInChild(const std::function<void()>& body);

}  // namespace frame_test
