// The DOS test builds' points (host_dos_test_points.h): the point this build
// has, reached once, and the interrupts it raises as the keyboard, DOS and a
// drive would.
#include "host_dos_test_points.h"

#include "failure.h"

// The device-error handler's note of the critical error it answered (host_dos.cc); 0xFF is none.
extern "C" volatile std::uint8_t dosCriticalError;

namespace frame {
namespace {

// Where this build raises a break itself (cmake/dos.cmake): none but in a test build.
// `dosExit` has DOS end the program behind its back, as DOS's own abort does;
// `deviceError` meets a drive that is not ready in a write, as DOS would.
enum class TestPoint { none, banner, conversion, ctrlC, dosExit, deviceError };
constexpr TestPoint kTestPoint = static_cast<TestPoint>(FRAME_DOS_BREAK_AT);

// DOS's end of a program (int 21h, 4Ch), and the status of the end behind the program's back.
constexpr std::uint16_t kTerminate = 0x4C00;
constexpr std::uint8_t kDosExitStatus = 254;
// What the device-error handler is given and answers: AH says a write on a
// disk that may be failed, DI the critical error, AL the answer.
constexpr std::uint16_t kCriticalWriteFailAllowed = 0x3900;
constexpr std::uint16_t kDriveNotReady = kFailureDriveNotReady - kFailureFirstDeviceError;  // its critical error
constexpr std::uint16_t kAnswerFail = 3;

// Whether this is the first time the build's point is reached.
bool firstAt(TestPoint point) {
  static bool reached = false;
  if (kTestPoint != point || reached) return false;
  reached = true;
  return true;
}

void raiseCtrlC() { asm volatile("int $0x23" : : : "memory"); }

// Ends the program through DOS with every vector still hooked.
void endBehindTheProgram() {
  std::uint16_t ax = kTerminate | kDosExitStatus;
  asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
}

// Calls the device-error handler as DOS does for a drive that is not ready
// during a write; the handler notes the critical error when it answers "fail",
// and else none is kept.
void meetDriveNotReady() {
  dosCriticalError = 0xFF;
  std::uint16_t ax = kCriticalWriteFailAllowed;
  asm volatile("int $0x24" : "+a"(ax) : "D"(kDriveNotReady) : "memory", "cc");
  if ((ax & 0xFF) != kAnswerFail) dosCriticalError = 0xFF;
}

}  // namespace

void dosTestRaiseCtrlBreak() { asm volatile("int $0x1b" : : : "memory"); }

void dosTestPointBeforeRead() {
  if (firstAt(TestPoint::conversion)) dosTestRaiseCtrlBreak();
}

bool dosTestPointBeforeWrite() {
  if (firstAt(TestPoint::ctrlC)) raiseCtrlC();
  if (firstAt(TestPoint::dosExit)) endBehindTheProgram();
  if (!firstAt(TestPoint::deviceError)) return false;
  meetDriveNotReady();
  return true;
}

std::uint32_t dosTestPointBreakByte(std::uint32_t size) {
  static int writes = 0;
  return kTestPoint == TestPoint::banner && ++writes == 2 ? size / 2 : size;
}

}  // namespace frame
