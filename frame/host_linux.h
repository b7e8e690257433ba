// The Linux host's own declarations beside host.h: its errno table, which the
// Linux host file and its tests use and no shared file sees.
#pragma once

#include "failure.h"  // Direction

namespace frame {

// Failure number (1 to 255) for the errno value `err` met while doing `direction`.
int failureForErrno(int err, Direction direction);

}  // namespace frame
