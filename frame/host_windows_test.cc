// What only the Windows host does: its refusal of a read-only output, and the
// standard handles it opens on NUL when they are closed. The rest of the host
// contract is host_test.cc's.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "host.h"
#include "test_support.h"

namespace {

using frame::HostHandle;

TEST(HostWindowsTest, AReadOnlyOutputIsRefusedAndKept) {
  // Windows refuses to delete a read-only file even for an administrator, and so does the host.
  frame_test::ScratchFolder folder;
  const std::string readOnly = folder.write("ro.asc", "keep");
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  frame::OutputFound found;
  ASSERT_EQ(frame::hostFindOutput(readOnly.c_str(), found), 0);
  EXPECT_EQ(found.kind, frame::OutputKind::replaced);
  HostHandle handle;
  bool device = false;
  EXPECT_EQ(frame::hostCreateOutput(readOnly.c_str(), found, handle, device), 5);
  EXPECT_FALSE(frame::isOpen(handle));
  EXPECT_EQ(folder.read("ro.asc"), "keep");
}

// Runs `body` with the standard stream `which` replaced by `handle`.
template <typename Body>
void withStandardHandle(DWORD which, HANDLE handle, Body body) {
  const HANDLE saved = GetStdHandle(which);
  SetStdHandle(which, handle);
  body();
  SetStdHandle(which, saved);
}

TEST(HostWindowsTest, ClosedStandardStreamsAreOpenedOnNul) {
  HANDLE file = CreateFileA("NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  CloseHandle(file);  // a value that names nothing any more
  for (const HANDLE gone : {HANDLE(nullptr), INVALID_HANDLE_VALUE, file}) {
    withStandardHandle(STD_INPUT_HANDLE, gone, [] {
      frame::hostPrepareProcess();
      const HANDLE now = GetStdHandle(STD_INPUT_HANDLE);
      EXPECT_EQ(GetFileType(now), static_cast<DWORD>(FILE_TYPE_CHAR));
    });
  }
}

}  // namespace
