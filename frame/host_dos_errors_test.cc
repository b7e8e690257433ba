// The DOS error table, case by case: DOS's own codes, the device errors from
// the critical-error handler, and what has no DOS meaning.
#include "host_dos_errors.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  std::uint16_t error;
  int criticalError;
  int failure;
};

TEST(HostDosErrorsTest, GivesDosCodesAndNumbersDeviceErrorsFrom150) {
  const Case cases[] = {
      {2, frame::kNoCriticalError, 2},     // file not found
      {3, frame::kNoCriticalError, 3},     // path not found
      {4, frame::kNoCriticalError, 4},     // too many open files
      {5, frame::kNoCriticalError, 5},     // access denied
      {6, frame::kNoCriticalError, 6},     // invalid handle
      {12, frame::kNoCriticalError, 12},   // invalid access code
      {32, frame::kNoCriticalError, 32},   // sharing violation
      {83, 0, 150},                        // write-protected, answered "fail"
      {83, 2, 152},                        // drive not ready
      {83, 12, 162},                       // general failure
      {5, 2, 152},                         // the recorded device error wins over the code
      {19, frame::kNoCriticalError, 150},  // DOS's extended code for write-protected
      {21, frame::kNoCriticalError, 152},
      {31, frame::kNoCriticalError, 162},
      {83, frame::kNoCriticalError, 162},  // a device error whose code was not seen
      {83, 13, 162},                       // no such critical error
      {0, frame::kNoCriticalError, 162},
      {101, frame::kNoCriticalError, 162},  // would read as the frame's full disk
      {0xFFFF, frame::kNoCriticalError, 162},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame::failureForDosError(c.error, c.criticalError), c.failure)
        << "error " << c.error << ", critical error " << c.criticalError;
  }
}

}  // namespace
