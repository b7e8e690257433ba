// The Linux host's errno table: the DOS failure number that each error of a
// file call stands for, so that a failed run reads as it would under DOS.
#include <cerrno>

#include "host_linux_errors.h"

namespace frame {

int failureForErrno(int err, Direction direction) {
  switch (err) {
    case ENOENT:
      return kFailureFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kFailurePathNotFound;
    case EMFILE:
    case ENFILE:
      return kFailureTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return kFailureAccessDenied;
    case EBADF:
      return kFailureInvalidHandle;
    case EEXIST:
      return kFailureFileExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kFailureDiskFull;
    case EROFS:
      return kFailureWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kFailureDriveNotReady;
    case ESPIPE:
      return kFailureSeekError;
    case EIO:
      if (direction == Direction::writing) return kFailureWriteFault;
      if (direction == Direction::reading) return kFailureReadFault;
      return kFailureGeneral;
    default:
      return kFailureGeneral;
  }
}

}  // namespace frame
