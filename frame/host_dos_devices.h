// The DOS host's reading of the device information word (int 21h 4400h):
// which open names are character devices, and which of those an input reads
// as empty. No DOS call in it, so that it is tested on Linux too.
#pragma once

#include <cstdint>

namespace frame {

// Whether the word describes a character device (CON, NUL, PRN ...) rather than a file.
bool isDosCharacterDevice(std::uint16_t deviceInformation);

// Whether an input that is this device is read as empty: every character
// device but CON (the keyboard), since none holds a table, and NUL, PRN,
// LPT1 and COM1 may hand a read bytes without end (DOSBox does) or keep it
// waiting for bytes that never come.
bool dosDeviceReadsAsEmpty(std::uint16_t deviceInformation);

}  // namespace frame
