// What a host tells of a file, and the rule that judges whether an output's
// name and an open input, opened under another name, lead to one file.
#pragma once

#include <cstdint>

namespace frame {

struct FileIdentity {
  std::uint64_t volume = 0;  // device (Linux), volume serial number (Windows)
  std::uint64_t index = 0;   // inode (Linux), file index (Windows)
  std::uint64_t size = 0;    // bytes
  // The last modification, to the host's finest unit.
  std::int64_t modifiedSeconds = 0;
  std::uint32_t modifiedNanoseconds = 0;
  bool regular = false;  // a plain file on a disk: no directory, device, FIFO or socket
};

// True when `a` and `b` are one file: the same index on the same volume, or two
// regular files with the same index, size and modification time. A stacked file
// system (an overlay, FUSE or NFS loopback mount) shows a file under a volume of
// its own; the other three still match. Two distinct files that agree on all of
// them are rare enough, and a false match costs only a refusal.
bool sameFile(const FileIdentity& a, const FileIdentity& b);

}  // namespace frame
