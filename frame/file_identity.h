// What a host tells of an open file, and the rules that judge whether an
// output and an input, opened under two names, are one file.
#pragma once

#include <cstdint>

namespace frame {

struct FileIdentity {
  std::uint64_t volume = 0;  // device (Linux), volume serial number (Windows)
  std::uint64_t index = 0;   // inode (Linux), file index (Windows)
  std::uint64_t size = 0;    // bytes
  // The last modification, to the host's finest unit; DOS keeps its packed date
  // and time (int 21h 5700h) in modifiedSeconds, where only their equality counts.
  std::int64_t modifiedSeconds = 0;
  std::uint32_t modifiedNanoseconds = 0;
  bool regular = false;  // a plain file on a disk: no directory, device, FIFO or socket
  // Whether the host numbers its files (volume and index); DOS does not.
  bool numbered = true;
};

// True when `a` and `b` are one file: the same index on the same volume, or two
// regular files with the same index, size and modification time. A stacked file
// system (an overlay, FUSE or NFS loopback mount) shows a file under a volume of
// its own; the other three still match. Two distinct files that agree on all of
// them are rare enough, and a false match costs only a refusal. Files of a host
// that numbers none never match here.
bool sameFile(const FileIdentity& a, const FileIdentity& b);

// The most bytes from the start of two files that sameContent compares.
inline constexpr std::uint32_t kComparedStart = 512;

// The bytes read from the start of a file.
struct FileStart {
  const std::uint8_t* bytes = nullptr;
  std::uint32_t count = 0;
};

// Whether sameContent could find `a` and `b` one, before their bytes are read:
// two regular files, not empty, of the same size and modification time.
bool couldBeOneFile(const FileIdentity& a, const FileIdentity& b);

// True when `a` and `b`, which sameFile may not tell to be one (a stacked mount
// that numbers a file anew, a network drive, DOS, which numbers nothing), still
// are one as far as can be seen without changing either: couldBeOneFile, and
// their first `compared` bytes (all of them when the files are shorter) the same.
// `aStart` and `bStart` hold what was read from the start of each; a start that
// was read short matches nothing. An empty file is never matched: it has no byte
// to lose, and an output just made is empty. A copy with the same time and bytes
// matches too, and costs only a refusal.
bool sameContent(const FileIdentity& a, const FileStart& aStart, const FileIdentity& b, const FileStart& bStart,
                 std::uint32_t compared = kComparedStart);

}  // namespace frame
