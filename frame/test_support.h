// Helpers for the frame's unit tests: scratch files, and running code that
// may stop the program in a child process.
#pragma once

#include <cstdint>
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

// Where hosts rightly differ.

// The failure number for a name in a folder that does not exist: 2 on Linux,
// whose ENOENT cannot tell the two apart, 3 (DOS's path not found) on Windows.
int missingFolderFailure();

// A name whose folder does not exist, outside any scratch folder.
const char* missingPath();

// A character device that takes every byte and keeps none.
const char* nullDevice();

// A device whose every write fails as a full disk does.
const char* fullDevice();

// Makes `link` a symbolic link to `target`, or keeps the one there; false when
// the host cannot make one.
bool makeSymbolicLink(const std::string& target, const std::string& link);

// Makes `link` a hard link to `target`, or keeps the one there.
void makeHardLink(const std::string& target, const std::string& link);

// The reading end of a pipe that holds `bytes` and whose writer has gone, as the
// value of a host handle.
std::intptr_t pipeHolding(const std::string& bytes);

// What `write` writes to the standard output stream (1) or the standard error
// stream (2), which a scratch file takes meanwhile.
std::string writtenToStandardStream(int stream, const std::function<void()>& write);

// The line end of the host's own text files.
const char* textLineEnd();

}  // namespace frame_test
