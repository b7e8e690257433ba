#include "host_windows_errors.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(HostWindowsErrorsTest, EveryCodeOfTheTable) {
  const struct {
    DWORD error;
    int number;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_INVALID_HANDLE, 6},
      {ERROR_FILE_EXISTS, 80},
      {ERROR_ALREADY_EXISTS, 80},
      {ERROR_INVALID_NAME, 3},
      {ERROR_BAD_PATHNAME, 3},
      {ERROR_FILENAME_EXCED_RANGE, 3},
      {ERROR_SHARING_VIOLATION, 5},
      {ERROR_LOCK_VIOLATION, 5},
      {ERROR_HANDLE_DISK_FULL, 101},
      {ERROR_DISK_FULL, 101},
      {ERROR_WRITE_PROTECT, 150},
      {ERROR_BAD_UNIT, 151},
      {ERROR_NOT_READY, 152},
      {ERROR_BAD_COMMAND, 153},
      {ERROR_CRC, 154},
      {ERROR_BAD_LENGTH, 155},
      {ERROR_SEEK, 156},
      {ERROR_NOT_DOS_DISK, 157},
      {ERROR_SECTOR_NOT_FOUND, 158},
      {ERROR_OUT_OF_PAPER, 159},
      {ERROR_WRITE_FAULT, 160},
      {ERROR_READ_FAULT, 161},
      {ERROR_GEN_FAILURE, 162},
      {ERROR_NEGATIVE_SEEK, 156},
      // Anything else is the general failure.
      {ERROR_SUCCESS, 162},
      {ERROR_INVALID_FUNCTION, 162},
      {ERROR_NOT_ENOUGH_MEMORY, 162},
      {ERROR_INVALID_PARAMETER, 162},
      {ERROR_BROKEN_PIPE, 162},
      {ERROR_NO_DATA, 162},
      {ERROR_DIRECTORY, 162},
      {0xFFFFFFFFu, 162},
  };
  for (const auto& c : cases) EXPECT_EQ(frame::failureForWindowsError(c.error), c.number) << "error " << c.error;
}

}  // namespace
