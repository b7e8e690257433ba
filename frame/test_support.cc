// Test helpers that every host shares: the files of a scratch folder, read
// and written byte for byte. Test code may allocate freely.
#include <fstream>
#include <iterator>

#include "test_support.h"

namespace frame_test {

std::string ScratchFolder::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path(name), std::ios::binary) << bytes;
  return path(name);
}

std::string ScratchFolder::read(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace frame_test
