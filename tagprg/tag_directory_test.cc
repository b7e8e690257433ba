// The tag reader on crafted indexes. Offsets are written out as numbers here,
// not taken from the reader's constants, so that a wrong constant shows.
#include "tag_directory.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using frame_test::ScratchFolder;

// Index bytes: zeros except where something was put.
struct Image {
  std::string bytes;

  void put(std::size_t offset, const std::string& data) {
    if (bytes.size() < offset + data.size()) bytes.resize(offset + data.size(), '\0');
    bytes.replace(offset, data.size(), data);
  }

  void setCount(std::uint8_t count) { put(28, std::string(1, static_cast<char>(count))); }

  // Entry `e` of the tag table: the page of its header, then the raw name bytes.
  void setEntry(std::uint32_t e, std::uint32_t page, const std::string& name) {
    std::string le(4, '\0');
    for (int i = 0; i < 4; ++i) le[i] = static_cast<char>(page >> (8 * i));
    put(544 + 32 * e, le + name);
  }

  // The header at `page`: key-format byte, raw key bytes at 24 and raw FOR bytes at 762.
  void setHeader(std::uint32_t page, std::uint8_t format, const std::string& key, const std::string& condition) {
    const std::size_t at = std::size_t{page} * 512;
    put(at + 8, std::string(1, static_cast<char>(format)));
    put(at + 24, key);
    put(at + 762, condition);
    if (bytes.size() < at + 1024) bytes.resize(at + 1024, '\0');
  }
};

// Reads the whole directory of `image` as tagprg does: the table, then every header in order.
std::unique_ptr<tagprg::TagList> readAll(const Image& image) {
  ScratchFolder folder;
  frame::BlockFile file;
  EXPECT_EQ(frame::open(file, folder.write("t.mdx", image.bytes).c_str()), 0);
  auto list = std::make_unique<tagprg::TagList>();
  tagprg::readTagDirectory(file, *list);
  for (std::uint32_t e = 0; e < list->count; ++e) tagprg::readTagExpressions(file, list->entries[e]);
  frame::close(file);
  return list;
}

std::string str(std::string_view text) { return std::string(text); }

// `prefix` followed by `number` in decimal, as in T7. Built by appending: GCC 12 at -O3
// reports a false -Wrestrict overlap inside libstdc++ for `"T" + std::to_string(n)`.
std::string numbered(const char* prefix, std::uint32_t number) {
  std::string text(prefix);
  text += std::to_string(number);
  return text;
}

TEST(TagDirectoryTest, ScansNamesKeysAndForExpressions) {
  const std::string k232(232, 'K');
  const std::string g256(256, 'G');
  const struct {
    const char* what;
    std::string name, key, condition;  // raw bytes at entry offset 4, header offsets 24 and 762
    std::string wantName, wantKey, wantFor;
  } cases[] = {
      {"plain, no FOR", std::string("NAMES\0", 6), "UPPER(LASTNAME+FIRSTNAME)", "", "NAMES",
       "UPPER(LASTNAME+FIRSTNAME)", ""},
      {"FOR of nine crosses 768", "ZIP", "ZIP", "BALANCE>0", "ZIP", "ZIP", "BALANCE>0"},
      {"FOR of exactly six", "Q", "QTY", "QTY>10", "Q", "QTY", "QTY>10"},
      {"byte 1 ends a name", "AB\x01" "CD", "K", "", "AB", "K", ""},
      {"byte 1 ends a key", "N", "K1\x01K2", "", "N", "K1", ""},
      {"byte 1 ends a first FOR part", "N", "K", "A>0\x01XY", "N", "K", "A>0"},
      {"byte 1 is a character in a second part", "N", "K", "BALANC\x01" "E\x01", "N", "K", "BALANC\x01" "E\x01"},
      {"bytes are copied unchanged", "\xff\x02 n ", " k\r\n\x1a\x7f", "", "\xff\x02 n ", " k\r\n\x1a\x7f", ""},
      {"empty name takes the key", std::string("\0AB", 3), "CUSTNO", "", "CUSTNO", "CUSTNO", ""},
      {"name ended by 1 at once takes the key", "\x01" "AB", "CUSTNO", "", "CUSTNO", "CUSTNO", ""},
      {"empty name and empty key", "", "", "", "", "", ""},
      // Names and expressions are held whole, however long.
      {"a 75-character key", "N", std::string(75, 'k'), "", "N", std::string(75, 'k'), ""},
      {"a 220-character key, a 40-character FOR", "N", std::string(220, 'k'), std::string(40, 'f'), "N",
       std::string(220, 'k'), std::string(40, 'f')},
      {"a long key stands in for an empty name", "", std::string(200, 'k'), "", std::string(200, 'k'),
       std::string(200, 'k'), ""},
      // A first part that ends before 768 is the whole expression.
      {"first part ended by 0 before 768", "N", "K", std::string("A\0\0\0\0\0JUNK", 10), "N", "K", "A"},
      {"first part ended by 1 before 768", "N", "K", std::string("AB\x01\0\0\0JUNK", 10), "N", "K", "AB"},
      {"no FOR, junk at 768", "N", "K", std::string("\0\0\0\0\0\0JUNK", 10), "N", "K", ""},
      // Without an end mark a scan stops at the end of its area: entry, H0, H3.
      {"name without end mark", std::string(28, 'n') + "XYZ", "K", "", std::string(28, 'n'), "K", ""},
      {"key without end mark", "N", k232 + "XYZ", "", "N", k232, ""},
      {"FOR without end mark", "N", "K", "FFFFFF" + g256 + "XYZ", "N", "K", "FFFFFF" + g256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image image;
    image.setCount(1);
    image.setEntry(0, 4, c.name);
    image.setHeader(4, 0x10, c.key, c.condition);
    const auto list = readAll(image);
    ASSERT_EQ(list->count, 1u);
    const tagprg::TagEntry& tag = list->entries[0];
    EXPECT_EQ(str(tagprg::textOf(tag.name)), c.wantName);
    EXPECT_EQ(str(tagprg::textOf(tag.keyExpression)), c.wantKey);
    EXPECT_EQ(str(tagprg::textOf(tag.forExpression)), c.wantFor);
    EXPECT_EQ(tag.headerPosition, 2048u);
  }
}

TEST(TagDirectoryTest, KeyFormatGivesDescendingAndUnique) {
  const struct {
    std::uint8_t format;
    bool descending, unique;
  } cases[] = {{0x10, false, false}, {0x18, true, false}, {0x50, false, true},
               {0x58, true, true},   {0x00, false, false}, {0xB7, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    Image image;
    image.setCount(1);
    image.setEntry(0, 4, "N");
    image.setHeader(4, c.format, "K", "");
    const auto list = readAll(image);
    EXPECT_EQ(list->entries[0].descending, c.descending);
    EXPECT_EQ(list->entries[0].unique, c.unique);
  }
}

TEST(TagDirectoryTest, EveryTagInUseIsRead) {
  // 7 fill the block at 512, the eighth entry lies at 768; 47 is dBASE's limit, 255 the count byte's.
  for (const std::uint32_t count : {0u, 1u, 7u, 8u, 9u, 47u, 255u}) {
    SCOPED_TRACE(count);
    Image image;
    image.setCount(static_cast<std::uint8_t>(count));
    const std::uint32_t firstPage = 20;  // past a table of 255 entries
    for (std::uint32_t e = 0; e < count; ++e) {
      image.setEntry(e, firstPage + 2 * e, numbered("T", e));
      image.setHeader(firstPage + 2 * e, 0x10, numbered("K", e), numbered("F", e));
    }
    if (count == 8) {
      ASSERT_EQ(image.bytes.substr(768 + 4, 2), "T7");
    }
    const auto list = readAll(image);
    ASSERT_EQ(list->count, count);
    for (std::uint32_t e = 0; e < count; ++e) {
      const tagprg::TagEntry& tag = list->entries[e];
      ASSERT_EQ(str(tagprg::textOf(tag.name)), numbered("T", e));
      ASSERT_EQ(str(tagprg::textOf(tag.keyExpression)), numbered("K", e));
      ASSERT_EQ(str(tagprg::textOf(tag.forExpression)), numbered("F", e));
      ASSERT_EQ(tag.headerPosition, (firstPage + 2 * e) * 512);
    }
  }
}

TEST(TagDirectoryTest, HeaderPositionIsPageTimes512) {
  const struct {
    std::uint32_t page, position;
  } cases[] = {{70, 35840}, {300, 153600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    Image image;
    image.setCount(1);
    image.setEntry(0, c.page, "N");
    image.setHeader(c.page, 0x10, numbered("AT", c.page), "");
    const auto list = readAll(image);
    EXPECT_EQ(list->entries[0].headerPosition, c.position);
    EXPECT_EQ(str(tagprg::textOf(list->entries[0].keyExpression)), numbered("AT", c.page));
  }
  // The product is taken in 32 bits.
  Image image;
  image.setCount(1);
  image.setEntry(0, 0x00800001, "N");
  image.put(1023, std::string(1, '\0'));
  const auto list = readAll(image);
  EXPECT_EQ(list->entries[0].headerPosition, 512u);
}

TEST(TagDirectoryTest, FileShorterThanTheTagTableReadsAsZeros) {
  // The block at 256 is full of bytes that would make names and headers if
  // they stayed in the buffer; the file ends at 540, before the first entry.
  Image image;
  image.put(256, std::string(256, 'S'));
  image.setCount(2);
  image.put(539, "x");
  ASSERT_EQ(image.bytes.size(), 540u);
  const auto list = readAll(image);
  ASSERT_EQ(list->count, 2u);
  for (std::uint32_t e = 0; e < 2; ++e) {
    const tagprg::TagEntry& tag = list->entries[e];
    EXPECT_EQ(tag.headerPosition, 0u);
    EXPECT_EQ(str(tagprg::textOf(tag.name)), "");
    EXPECT_EQ(str(tagprg::textOf(tag.keyExpression)), "");
    // Header 0 is the file itself: H2 at 512 reads 28 bytes, so its offset 250 is zeros, not H1's 'S'.
    EXPECT_EQ(str(tagprg::textOf(tag.forExpression)), "");
  }
}

TEST(TagDirectoryTest, TagHeaderBeyondTheEndReadsAsZeros) {
  // Tag 0's last header block is full of bytes; tag 1's header lies past the end.
  Image image;
  image.setCount(2);
  image.setEntry(0, 4, "FIRST");
  image.setEntry(1, 1000, "SECOND");
  image.setHeader(4, 0x58, "KEY", "QTY>10");
  image.put(4 * 512 + 769, std::string(255, 'W'));
  const auto list = readAll(image);
  const tagprg::TagEntry& first = list->entries[0];
  EXPECT_EQ(str(tagprg::textOf(first.forExpression)), "QTY>10");
  const tagprg::TagEntry& beyond = list->entries[1];
  EXPECT_EQ(str(tagprg::textOf(beyond.name)), "SECOND");
  EXPECT_EQ(str(tagprg::textOf(beyond.keyExpression)), "");
  EXPECT_EQ(str(tagprg::textOf(beyond.forExpression)), "");
  EXPECT_FALSE(beyond.descending);
  EXPECT_FALSE(beyond.unique);
}

TEST(TagDirectoryTest, TagHeaderCutByTheEndKeepsWhatWasThere) {
  Image image;
  image.setCount(1);
  image.setEntry(0, 4, "");
  image.put(4 * 512 + 8, "\x50");
  image.put(512 + 27, "SSSSS");    // before the first entry: what a reused buffer would still hold
  image.put(4 * 512 + 24, "ABC");  // the file ends after these
  const auto list = readAll(image);
  const tagprg::TagEntry& tag = list->entries[0];
  EXPECT_EQ(str(tagprg::textOf(tag.keyExpression)), "ABC");
  EXPECT_EQ(str(tagprg::textOf(tag.name)), "ABC");
  EXPECT_EQ(str(tagprg::textOf(tag.forExpression)), "");
  EXPECT_TRUE(tag.unique);
}

}  // namespace
