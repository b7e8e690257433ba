// The index script writer on tags made in memory, and the whole body on a crafted index.
#include "index_script.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using frame_test::ScratchFolder;

template <std::uint32_t Capacity>
void setText(tagprg::Text<Capacity>& text, const std::string& bytes) {
  ASSERT_LE(bytes.size(), Capacity);
  std::memcpy(text.bytes, bytes.data(), bytes.size());
  text.length = static_cast<std::uint32_t>(bytes.size());
}

struct Tag {
  std::string name, key, condition;
  bool descending = false;
  bool unique = false;
};

tagprg::TagEntry entryOf(const Tag& tag) {
  tagprg::TagEntry entry;
  setText(entry.name, tag.name);
  setText(entry.keyExpression, tag.key);
  setText(entry.forExpression, tag.condition);
  entry.descending = tag.descending;
  entry.unique = tag.unique;
  return entry;
}

// What `write` puts into a fresh ScriptWriter.
std::string written(const std::function<void(frame::ScriptWriter&)>& write) {
  ScratchFolder folder;
  frame::ScriptWriter writer;
  frame::create(writer, folder.path("t.idx").c_str());
  write(writer);
  frame::close(writer);
  return folder.read("t.idx");
}

TEST(IndexScriptTest, IndexLines) {
  const struct {
    const char* what;
    Tag tag;
    std::string line;
  } cases[] = {
      {"no FOR", {"NAMES", "UPPER(LASTNAME+FIRSTNAME)", ""}, "index on UPPER(LASTNAME+FIRSTNAME) tag NAMES\r\n"},
      {"with FOR", {"ZIP", "ZIP", "BALANCE>0"}, "index on ZIP tag ZIP for BALANCE>0\r\n"},
      {"descending", {"D", "K", "", true, false}, "index on K tag D descending\r\n"},
      {"unique", {"U", "K", "", false, true}, "index on K tag U unique\r\n"},
      {"FOR, descending and unique in dBASE's order", {"A", "K", "F>1", true, true},
       "index on K tag A for F>1 descending unique\r\n"},
      {"blanks and other bytes as they stand", {" n\x01\xff", " k ", " f "}, "index on  k  tag  n\x01\xff for  f \r\n"},
      {"CR, LF and 0x1A become blanks", {"N\rM", "K\nL\r\n", "F\x1aG"}, "index on K L   tag N M for F G\r\n"},
      {"a 220-character key is written whole", {"N", std::string(220, 'k'), std::string(250, 'f')},
       "index on " + std::string(220, 'k') + " tag N for " + std::string(250, 'f') + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tagprg::TagEntry entry = entryOf(c.tag);
    EXPECT_EQ(written([&](frame::ScriptWriter& w) { tagprg::writeIndexLine(w, entry); }), c.line);
  }
}

TEST(IndexScriptTest, ClosingLines) {
  const std::string head = "reindex\r\n\r\nProcedure del_tags\r\n";
  const struct {
    const char* what;
    std::vector<std::string> names;
    std::string text;
  } cases[] = {
      {"no tags: no delete line", {}, head + "return\r\n"},
      {"one tag, no comma", {"CUSTNO"}, head + "delete tag CUSTNO\r\nreturn\r\n"},
      {"commas between names only", {"NAMES", "ZIP", "A"}, head + "delete tag NAMES,ZIP,A\r\nreturn\r\n"},
      {"CR, LF and 0x1A become blanks", {"A\rB", "\n\x1a"}, head + "delete tag A B,  \r\nreturn\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto list = std::make_unique<tagprg::TagList>();
    for (const std::string& name : c.names) list->entries[list->count++] = entryOf({name, "K", ""});
    EXPECT_EQ(written([&](frame::ScriptWriter& w) { tagprg::writeIndexClosing(w, *list); }), c.text);
  }
}

TEST(IndexScriptTest, BodyWritesEveryTagAndClosesTheIndex) {
  // Two tags, the second with an empty name: its key stands in for it in both places.
  std::string image(4096, '\0');
  image[28] = 2;
  image[544] = 4;
  image.replace(548, 3, "ONE");
  image[576] = 6;
  image.replace(4 * 512 + 24, 6, "KEYONE");
  image[6 * 512 + 8] = 0x18;
  image.replace(6 * 512 + 24, 6, "CUSTNO");
  ScratchFolder folder;
  frame::BlockFile input;
  ASSERT_EQ(frame::open(input, folder.write("t.mdx", image).c_str()), 0);
  const std::string text = written([&](frame::ScriptWriter& w) { tagprg::writeIndexScript(input, w); });
  EXPECT_EQ(text,
            "index on KEYONE tag ONE\r\nindex on CUSTNO tag CUSTNO descending\r\n"
            "reindex\r\n\r\nProcedure del_tags\r\ndelete tag ONE,CUSTNO\r\nreturn\r\n");
  EXPECT_FALSE(input.isOpen);
}

}  // namespace
