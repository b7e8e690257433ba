// The device information word of host_dos_devices.h.
#include "host_dos_devices.h"

namespace frame {
namespace {

constexpr std::uint16_t kIsCharacterDevice = 0x80;
// The standard input and standard output device bits, which only CON carries.
constexpr std::uint16_t kIsConsole = 0x03;

}  // namespace

bool isDosCharacterDevice(std::uint16_t deviceInformation) { return (deviceInformation & kIsCharacterDevice) != 0; }

bool dosDeviceReadsAsEmpty(std::uint16_t deviceInformation) {
  return isDosCharacterDevice(deviceInformation) && (deviceInformation & kIsConsole) == 0;
}

}  // namespace frame
