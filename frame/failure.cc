// The failure rule. The location names the call site by its return address,
// measured from a fixed function of this library, so that it survives address
// space randomisation and stays the same for every run of one build. On DOS
// the return address is the offset in the program's one segment, which makes
// "0000:XXXX" the call's true address.
#include "failure.h"

#include "format.h"
#include "host.h"
#include "sequential_file.h"

namespace frame {

std::uint16_t locationOf(CallSite site) {
  const CallSite anchor = kHostAddressesAreOffsets ? 0 : reinterpret_cast<CallSite>(&locationOf);
  return static_cast<std::uint16_t>(site - anchor);
}

std::uint32_t formatFailureMessage(int number, std::uint16_t location, char (&out)[40]) {
  static constexpr char kLead[] = "Runtime error ";
  static constexpr char kAt[] = " at 0000:";
  std::uint32_t length = 0;
  for (const char* p = kLead; *p != '\0'; ++p) out[length++] = *p;
  const unsigned value = static_cast<unsigned>(number) % 1000;
  out[length++] = static_cast<char>('0' + value / 100);
  out[length++] = static_cast<char>('0' + value / 10 % 10);
  out[length++] = static_cast<char>('0' + value % 10);
  for (const char* p = kAt; *p != '\0'; ++p) out[length++] = *p;
  for (int shift = 12; shift >= 0; shift -= 4) out[length++] = kHexDigits[(location >> shift) & 0xF];
  out[length++] = '.';
  out[length++] = static_cast<char>(kCarriageReturn);
  out[length++] = static_cast<char>(kLineFeed);
  return length;
}

void stopWithFailure(int number, CallSite site) {
  // What was handed on to an output before the stop belongs in the file; only the
  // writer's own small buffer is lost.
  pushAllWriteBehind();
  char message[40];
  const std::uint32_t length = formatFailureMessage(number, locationOf(site), message);
  hostWriteFailureLine(message, length);
  hostExit(number);
}

}  // namespace frame
