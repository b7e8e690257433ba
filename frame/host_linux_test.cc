// Tests of the Linux host: its case-blind lookup, through the byte reader and
// among entries that are no regular file, and the characters of a line as the
// locale reads them. A Windows file system ignores letter case itself, so the
// Windows host has no lookup of its own to test.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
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

TEST(HostLinuxTest, AnOutputsStartIsReadOnlyWhereItsNameStillLeads) {
  // Another file put under the output's name since it was opened is not read for it.
  frame_test::ScratchFolder folder;
  const std::string output = folder.write("t.asc", "opened");
  frame::HostHandle out;
  bool device = false;
  ASSERT_EQ(frame::hostOpenForWriting(output.c_str(), out, device), 0);
  std::uint8_t start[16] = {};
  std::uint32_t got = 0;
  EXPECT_TRUE(frame::hostReadOutputStart(out, start, sizeof start, got, output.c_str()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(start), got), "opened");
  std::filesystem::rename(folder.write("other", "another"), output);
  EXPECT_FALSE(frame::hostReadOutputStart(out, start, sizeof start, got, output.c_str()));
  EXPECT_EQ(frame::hostClose(out, frame::Direction::writing), 0);
}

}  // namespace
