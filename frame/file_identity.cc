// The same-file rule of file_identity.h.
#include "file_identity.h"

namespace frame {

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  if (a.index != b.index) return false;
  if (a.volume == b.volume) return true;
  return a.regular && b.regular && a.size == b.size && a.modifiedSeconds == b.modifiedSeconds &&
         a.modifiedNanoseconds == b.modifiedNanoseconds;
}

}  // namespace frame
