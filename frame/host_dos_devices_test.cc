// The device information words that DOS and DOSBox report for each kind of
// name, and what an input of that name reads.
#include "host_dos_devices.h"

#include <gtest/gtest.h>

namespace {

TEST(HostDosDevicesTest, EveryCharacterDeviceButConReadsAsEmpty) {
  const struct {
    const char* name;
    std::uint16_t word;
    bool device;
    bool empty;
  } cases[] = {
      {"CON (DOSBox 0.74, MS-DOS)", 0x80D3, true, false},
      {"CON, raw mode", 0x80F3, true, false},
      {"NUL", 0x8084, true, true},
      {"PRN, LPT1, COM1, AUX (DOSBox 0.74)", 0x80A0, true, true},
      {"AUX (MS-DOS)", 0x80C0, true, true},
      {"CLOCK$ (bit 3: the clock device)", 0x8088, true, true},
      {"a file on drive C:, not written to", 0x0042, false, false},
      {"a file on network drive F: (bit 15: remote)", 0x8045, false, false},
      {"a file on drive A:, written to", 0x0000, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame::isDosCharacterDevice(c.word), c.device) << c.name;
    EXPECT_EQ(frame::dosDeviceReadsAsEmpty(c.word), c.empty) << c.name;
  }
}

}  // namespace
