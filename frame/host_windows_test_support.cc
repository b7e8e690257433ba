// Test helpers over Win32: scratch folders, and a child process for code that
// may stop the program. Windows cannot fork, so the child is this test program
// run again for the one current test (as GoogleTest's own death tests are):
// it replays the test, takes the results the parent already had for the
// earlier children and the parent's scratch folders, runs the body of the
// chosen call with its standard output on a pipe, and ends. Test code may
// allocate freely.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace frame_test {
namespace {

// What the parent tells the child, through its environment.
constexpr char kCallVariable[] = "FRAME_TEST_CHILD_CALL";        // which call of runInChild to run
constexpr char kResultsVariable[] = "FRAME_TEST_CHILD_RESULTS";  // the earlier calls' results
constexpr char kFoldersVariable[] = "FRAME_TEST_CHILD_FOLDERS";  // the test's scratch folders
constexpr char kOutVariable[] = "FRAME_TEST_CHILD_OUT";          // the pipe for the body's stdout
constexpr char kListSeparator = '|';
constexpr char kFieldSeparator = ':';

std::string environment(const char* name) {
  static char value[32768];
  const DWORD size = GetEnvironmentVariableA(name, value, sizeof value);
  return size > 0 && size < sizeof value ? std::string(value, size) : std::string();
}

bool isChild() {
  static const bool child = !environment(kCallVariable).empty();
  return child;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(kListSeparator, at);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

std::string hexOf(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += kHex[c >> 4];
    hex += kHex[c & 0xF];
  }
  return hex;
}

std::string bytesOf(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// What the current test has made so far: its scratch folders and its children's results.
struct TestRecord {
  std::string test;
  std::vector<std::string> folders;
  std::vector<ChildResult> results;
  std::size_t calls = 0;
};

TestRecord& record() {
  static TestRecord current;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string test = info == nullptr ? std::string() : std::string(info->test_suite_name()) + "." + info->name();
  if (test != current.test) {
    current = TestRecord{};
    current.test = test;
  }
  return current;
}

std::string programPath() {
  char path[MAX_PATH];
  const DWORD size = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, size);
}

HANDLE inheritableNul() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                     0, nullptr);
}

// The child's side of call `call`: an earlier call gives what the parent had;
// the chosen one runs the body and ends the child.
ChildResult actAsChild(std::size_t call, const std::function<void()>& body) {
  const std::size_t chosen = std::stoul(environment(kCallVariable));
  if (call < chosen) {
    const std::string result = split(environment(kResultsVariable)).at(call);
    const std::size_t colon = result.find(kFieldSeparator);
    return ChildResult{std::stoi(result.substr(0, colon)), bytesOf(result.substr(colon + 1))};
  }
  SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(std::stoull(environment(kOutVariable))));
  body();
  ExitProcess(0);
}

}  // namespace

ScratchFolder::ScratchFolder() {
  TestRecord& test = record();
  if (isChild()) {
    const std::vector<std::string> folders = split(environment(kFoldersVariable));
    root = folders.at(test.folders.size());
    test.folders.push_back(root);
    return;
  }
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  for (unsigned n = 0;; ++n) {
    root = std::string(temp) + "frame-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n);
    if (CreateDirectoryA(root.c_str(), nullptr)) break;
  }
  test.folders.push_back(root);
}

ScratchFolder::~ScratchFolder() {
  // The parent's folders are the child's too; only the parent removes them.
  if (isChild()) return;
  // Windows deletes no read-only file, and a test may leave one.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ignored)) {
    SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(root, ignored);
}

std::string ScratchFolder::path(const std::string& name) const { return root + "\\" + name; }

int missingFolderFailure() { return 3; }

const char* missingPath() { return "C:\\nonexistent-folder\\t.asc"; }

const char* nullDevice() { return "NUL"; }

// Windows has no such device; the tests run under wine, whose drive Z: is the
// Unix root, where /dev/full is one.
const char* fullDevice() { return "Z:\\dev\\full"; }

// wine's CreateSymbolicLink makes nothing, and Windows grants it to few users;
// the end-to-end tests make their links from Linux instead.
bool makeSymbolicLink(const std::string&, const std::string&) { return false; }

void makeHardLink(const std::string& target, const std::string& link) {
  // The child replays the test, so the link may be there already.
  if (!CreateHardLinkA(link.c_str(), target.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) std::abort();
}

std::intptr_t pipeHolding(const std::string& bytes) {
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  DWORD written = 0;
  if (!CreatePipe(&reading, &writing, nullptr, 0) ||
      !WriteFile(writing, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    std::abort();
  }
  CloseHandle(writing);
  return reinterpret_cast<std::intptr_t>(reading);
}

std::string writtenToStandardStream(int stream, const std::function<void()>& write) {
  ScratchFolder folder;
  const DWORD which = stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  const HANDLE file =
      CreateFileA(folder.path("stream").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  const HANDLE saved = GetStdHandle(which);
  SetStdHandle(which, file);
  write();
  SetStdHandle(which, saved);
  CloseHandle(file);
  return folder.read("stream");
}

const char* textLineEnd() { return "\r\n"; }

ChildResult runInChild(const std::function<void()>& body) {
  TestRecord& test = record();
  const std::size_t call = test.calls++;
  if (isChild()) return actAsChild(call, body);

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  if (!CreatePipe(&reading, &writing, &inherit, 0)) std::abort();
  SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
  std::string results;
  for (const ChildResult& earlier : test.results) {
    results += std::to_string(earlier.status) + kFieldSeparator + hexOf(earlier.out) + kListSeparator;
  }
  std::string folders;
  for (const std::string& folder : test.folders) folders += folder + kListSeparator;
  SetEnvironmentVariableA(kCallVariable, std::to_string(call).c_str());
  SetEnvironmentVariableA(kResultsVariable, results.c_str());
  SetEnvironmentVariableA(kFoldersVariable, folders.c_str());
  SetEnvironmentVariableA(kOutVariable, std::to_string(reinterpret_cast<std::uintptr_t>(writing)).c_str());

  // GoogleTest's own report in the child goes nowhere; only the body writes to the pipe.
  const HANDLE nothing = inheritableNul();
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nothing;
  start.hStdOutput = nothing;
  start.hStdError = nothing;
  std::string command = "\"" + programPath() + "\" --gtest_filter=" + test.test;
  PROCESS_INFORMATION child{};
  const BOOL started =
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child);
  for (const char* name : {kCallVariable, kResultsVariable, kFoldersVariable, kOutVariable}) {
    SetEnvironmentVariableA(name, nullptr);
  }
  CloseHandle(writing);
  CloseHandle(nothing);
  if (!started) std::abort();

  ChildResult result;
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(reading, buffer, sizeof buffer, &got, nullptr) && got > 0) result.out.append(buffer, got);
  CloseHandle(reading);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  result.status = static_cast<int>(status);
  test.results.push_back(result);
  return result;
}

}  // namespace frame_test
