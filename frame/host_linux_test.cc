// Tests of the Linux host: its case-blind lookup, through the byte reader and
// among entries that are no regular file, and the characters of a line as the
// locale reads them (a Windows file system ignores letter case itself, so the
// Windows host has no lookup of its own to test); and what only Linux has under
// an output's name: Unix permissions, FIFOs and sockets.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "byte_reader.h"
#include "host.h"
#include "test_support.h"

namespace {

// The first byte of the file that hostOpenExisting finds for `name`, or the failure number as a negative value.
int firstByteFound(const std::string& name) {
  frame::HostHandle handle;
  bool device = false;
  const int failure = frame::hostOpenExisting(name.c_str(), handle, device);
  if (failure != 0) return -failure;
  std::uint8_t byte = 0;
  std::uint32_t got = 0;
  EXPECT_EQ(frame::hostRead(handle, &byte, 1, got), 0);
  EXPECT_EQ(frame::hostClose(handle, frame::Direction::reading), 0);
  return got == 1 ? byte : -1;
}

TEST(HostLinuxTest, ByteReaderFindsANameThatDiffersOnlyInAsciiCase) {
  frame_test::ScratchFolder folder;
  folder.write("ORDERS.DBF", "upper");
  folder.write("Orders.dbf", "mixed");
  frame::ByteReader reader;
  ASSERT_EQ(frame::open(reader, folder.path("orders.dbf").c_str()), 0);
  EXPECT_EQ(frame::readByte(reader), 'u');  // "ORDERS.DBF" sorts before "Orders.dbf"
  frame::close(reader);
  ASSERT_EQ(frame::open(reader, folder.path("Orders.dbf").c_str()), 0);
  EXPECT_EQ(frame::readByte(reader), 'm');
  frame::close(reader);
  EXPECT_EQ(frame::open(reader, folder.path("orders.dbx").c_str()), 2);
}

TEST(HostLinuxTest, CaseBlindLookupTakesTheFirstRegularFile) {
  // Each of these sorts before "Orders.dbf" and matches orders.dbf, but is no table.
  const struct {
    const char* what;
    void (*make)(const std::string& path);
  } others[] = {
      {"a directory", [](const std::string& path) { std::filesystem::create_directory(path); }},
      {"a dangling link", [](const std::string& path) { std::filesystem::create_symlink("gone.dbf", path); }},
      {"a link to a directory", [](const std::string& path) { std::filesystem::create_symlink(".", path); }},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
  };
  for (const auto& other : others) {
    frame_test::ScratchFolder folder;
    other.make(folder.path("ORDERS.DBF"));
    // A FIFO taken by mistake gives this byte instead of hanging the test.
    const int held = ::open(folder.path("ORDERS.DBF").c_str(), O_RDWR | O_NONBLOCK);
    if (held >= 0) {
      ASSERT_EQ(::write(held, "f", 1), 1);
    }
    folder.write("Orders.dbf", "table");
    EXPECT_EQ(firstByteFound(folder.path("orders.dbf")), 't') << other.what;
    EXPECT_EQ(firstByteFound(folder.path("orders.dbx")), -2) << other.what;
    if (held >= 0) ::close(held);
  }
  // A link to a regular file is one; the exact name, whatever it is, still wins.
  frame_test::ScratchFolder folder;
  folder.write("real", "linked");
  std::filesystem::create_symlink("real", folder.path("ORDERS.DBF"));
  folder.write("Orders.dbf", "table");
  EXPECT_EQ(firstByteFound(folder.path("orders.dbf")), 'l');
  std::filesystem::create_directory(folder.path("orders.dbf"));
  EXPECT_EQ(firstByteFound(folder.path("orders.dbf")), -5);
}

// The character type of the locale `name` for as long as it lives, which every Debian system has.
struct CharacterType {
  explicit CharacterType(const char* name) : before(std::setlocale(LC_CTYPE, nullptr)) {
    taken = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~CharacterType() { std::setlocale(LC_CTYPE, before.c_str()); }
  std::string before;
  bool taken = false;
};

TEST(HostLinuxTest, CharactersAsTheLocaleReadsThem) {
  // The host takes the environment's locale at its first byte beyond ASCII; each case's comes after.
  (void)frame::hostMeasureCharacter("\x80", 1);
  const struct {
    const char* locale;
    std::string bytes;
    std::uint32_t size;
    int columns;  // where drawn
    bool drawn;
  } cases[] = {
      {"C.UTF-8", "A", 1, 1, true},
      {"C.UTF-8", "\xc3\xa9x", 2, 1, true},     // e acute, then x
      {"C.UTF-8", "\xe8\xa1\xa8", 3, 2, true},  // a CJK ideograph takes two columns
      {"C.UTF-8", "\xcc\x81", 2, 0, true},      // a combining acute takes none
      {"C.UTF-8", "\xc2\x9b", 2, 0, false},     // CSI of C1
      {"C.UTF-8", "\xc2\x9d", 2, 0, false},     // OSC of C1
      {"C.UTF-8", "\xc3(", 1, 0, false},        // a lead byte without its continuation
      {"C.UTF-8", "\xe8\xa1", 1, 0, false},     // a character cut off by the end of the text
      {"C.UTF-8", "\x82", 1, 0, false},         // a stray continuation
      {"C.UTF-8", "\xc0\xaf", 1, 0, false},     // an overlong form, each byte alone
      {"C.UTF-8", "\xff", 1, 0, false},
      {"C", "A", 1, 1, true},
      {"C", "\x9b", 1, 0, false},      // no character of ASCII
      {"C", "\xc3\xa9", 1, 0, false},  // each byte alone
  };
  for (const auto& c : cases) {
    const CharacterType type(c.locale);
    ASSERT_TRUE(type.taken) << c.locale;
    const frame::DisplayedCharacter shown =
        frame::hostMeasureCharacter(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()));
    EXPECT_EQ(shown.size, c.size) << c.locale << " " << c.bytes;
    EXPECT_EQ(shown.drawn, c.drawn) << c.locale << " " << c.bytes;
    if (c.drawn) {
      EXPECT_EQ(shown.columns, c.columns) << c.locale << " " << c.bytes;
    }
  }
}

// The output's create as the frame makes it, in a child run as `user` (when the tests run as root).
int createOutputAs(uid_t user, const std::string& name) {
  return frame_test::runInChild([&] {
           if (::geteuid() == 0 && (::setgid(user) != 0 || ::setuid(user) != 0)) ::_exit(99);
           frame::OutputFound found;
           int failure = frame::hostFindOutput(name.c_str(), found);
           frame::HostHandle handle;
           bool device = false;
           if (failure == 0) failure = frame::hostCreateOutput(name.c_str(), found, handle, device);
           ::_exit(failure);
         })
      .status;
}

TEST(HostLinuxTest, AnOldOutputTheUserMayNotWriteIsKept) {
  // unlink asks only the folder, which here lets everyone remove and create files: the old output's
  // own mode must keep it, as a write to it would have been refused. Its folder refusing the removal
  // keeps a file the user may write, and a FIFO or a device is opened as it is, whatever its folder.
  constexpr uid_t kOther = 65534;
  frame_test::ScratchFolder folder;
  ASSERT_EQ(::chmod(folder.root.c_str(), 0777), 0);
  const std::string kept = folder.write("kept.asc", "old");
  ASSERT_EQ(::chmod(kept.c_str(), 0444), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(kept.c_str(), kOther, kOther), 0);
  }
  const std::string locked = folder.path("locked");
  ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
  const std::string writable = folder.write("locked/w.asc", "old");
  ASSERT_EQ(::chmod(writable.c_str(), 0666), 0);
  const std::string fifo = folder.path("locked/fifo.asc");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(fifo.c_str(), 0666), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  }
  EXPECT_EQ(createOutputAs(kOther, kept), 5);
  EXPECT_EQ(createOutputAs(kOther, writable), 5);
  EXPECT_EQ(createOutputAs(kOther, fifo), 0);
  ::close(reader);
  ::chmod(locked.c_str(), 0755);
  EXPECT_EQ(folder.read("kept.asc"), "old");
  EXPECT_EQ(folder.read("locked/w.asc"), "old");
}

TEST(HostLinuxTest, AFifoAndALinkToOneAreWrittenAsTheyAre) {
  frame_test::ScratchFolder folder;
  const std::string fifo = folder.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_TRUE(frame_test::makeSymbolicLink("fifo", folder.path("link.asc")));
  for (const std::string name : {"fifo", "link.asc"}) {
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    frame::OutputFound found;
    ASSERT_EQ(frame::hostFindOutput(folder.path(name).c_str(), found), 0);
    EXPECT_EQ(found.kind, frame::OutputKind::writtenAsIs) << name;
    EXPECT_TRUE(found.identified) << name;  // a pipe can be an input, and is told
    frame::HostHandle handle;
    bool device = true;
    ASSERT_EQ(frame::hostCreateOutput(folder.path(name).c_str(), found, handle, device), 0) << name;
    EXPECT_FALSE(device);
    std::uint32_t written = 0;
    EXPECT_EQ(frame::hostWrite(handle, reinterpret_cast<const std::uint8_t*>("line"), 4, written), 0);
    EXPECT_EQ(frame::hostClose(handle, frame::Direction::writing), 0);
    char got[8] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 4) << name;
    EXPECT_EQ(std::string(got, 4), "line");
    ::close(reader);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(folder.path("link.asc")));
}

TEST(HostLinuxTest, WhatIsNoFileDeviceOrPipeIsRefusedAndKept) {
  // A socket is neither written through nor removed; a link to one is a link, and is replaced.
  frame_test::ScratchFolder folder;
  const std::string socketPath = folder.path("s.asc");
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  frame::OutputFound found;
  EXPECT_EQ(frame::hostFindOutput(socketPath.c_str(), found), 5);
  EXPECT_TRUE(std::filesystem::is_socket(socketPath));
  ASSERT_TRUE(frame_test::makeSymbolicLink("s.asc", folder.path("link.asc")));
  ASSERT_EQ(frame::hostFindOutput(folder.path("link.asc").c_str(), found), 0);
  EXPECT_EQ(found.kind, frame::OutputKind::replaced);
  ::close(listening);
}

}  // namespace
