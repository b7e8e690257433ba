// The same-file rules of file_identity.h.
#include "file_identity.h"

#include <cstring>

namespace frame {
namespace {

// Out of line: both rules take it, and the DOS programs count their bytes.
[[gnu::noinline]] bool sameSizeAndTime(const FileIdentity& a, const FileIdentity& b) {
  return a.size == b.size && a.modifiedSeconds == b.modifiedSeconds &&
         a.modifiedNanoseconds == b.modifiedNanoseconds;
}

}  // namespace

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  if (!a.numbered || !b.numbered || a.index != b.index) return false;
  if (a.volume == b.volume) return true;
  return a.regular && b.regular && sameSizeAndTime(a, b);
}

bool couldBeOneFile(const FileIdentity& a, const FileIdentity& b) {
  return a.regular && b.regular && a.size != 0 && sameSizeAndTime(a, b);
}

bool sameContent(const FileIdentity& a, const FileStart& aStart, const FileIdentity& b, const FileStart& bStart,
                 std::uint32_t compared) {
  if (!couldBeOneFile(a, b)) return false;
  const std::uint32_t wanted = a.size < compared ? static_cast<std::uint32_t>(a.size) : compared;
  if (aStart.count != wanted || bStart.count != wanted) return false;
  return wanted == 0 || std::memcmp(aStart.bytes, bStart.bytes, wanted) == 0;
}

}  // namespace frame
