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
      // A tag left out of the index lines was never made, so it is not deleted.
      {"the first left out", {"A&B", "ZIP", "N"}, head + "delete tag ZIP,N\r\nreturn\r\n"},
      {"the last left out", {"ZIP", "N", "C;"}, head + "delete tag ZIP,N\r\nreturn\r\n"},
      {"every one left out: no delete line", {"A&&B", "C;", "D&M"}, head + "return\r\n"},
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

TEST(IndexScriptTest, TagsDbaseWouldReadOtherwiseThanWritten) {
  const struct {
    Tag tag;
    bool taken;
  } cases[] = {
      {{"A&&B", "KEY1", "QTY>0"}, false},  {{"C;", "KEY2", ""}, false},     {{"D&M", "KEY3", ""}, false},
      {{"N", "K&", ""}, false},            {{"N", "K", "&F"}, false},       {{"N", "K;", ""}, false},
      {{"N", "K", "F>0;"}, false},         {{"N;  ", "K", ""}, false},      {{"N", "K", "F; \r\n\x1a"}, false},
      {{"", "A&B", ""}, false},            {{"N;X", "K", ""}, true},        {{"N", ";K", ";F"}, true},
      {{"N", "K", "F;\t "}, false},        {{"N", "K", "F;\x01"}, true},   {{"PART", "UPPER(PART)", "QTY>0"}, true},
      {{"", "CUSTNO", ""}, true},          {{"", "", ""}, true},
  };
  for (const auto& c : cases) {
    tagprg::TagEntry entry = entryOf(c.tag);
    if (entry.name.length == 0) entry.name = entry.keyExpression;
    EXPECT_EQ(tagprg::takenAsWritten(entry), c.taken) << c.tag.name << " on " << c.tag.key << " for " << c.tag.condition;
  }
}

// An index image with `tags` in table order, each header two pages after the one before, from page 4.
std::string imageOf(const std::vector<Tag>& tags) {
  std::string image(4 * 512 + 1024 * tags.size(), '\0');
  image[28] = static_cast<char>(tags.size());
  for (std::size_t e = 0; e < tags.size(); ++e) {
    const std::size_t entry = 544 + 32 * e;
    const std::size_t page = 4 + 2 * e;
    image[entry] = static_cast<char>(page);
    image.replace(entry + 4, tags[e].name.size(), tags[e].name);
    const std::size_t header = page * 512;
    image[header + 8] = static_cast<char>(0x10 | (tags[e].descending ? 0x08 : 0) | (tags[e].unique ? 0x40 : 0));
    image.replace(header + 24, tags[e].key.size(), tags[e].key);
    image.replace(header + 762, tags[e].condition.size(), tags[e].condition);
  }
  return image;
}

std::string scriptOf(const std::vector<Tag>& tags) {
  ScratchFolder folder;
  frame::BlockFile input;
  EXPECT_EQ(frame::open(input, folder.write("t.mdx", imageOf(tags)).c_str()), 0);
  return written([&](frame::ScriptWriter& w) { tagprg::writeIndexScript(input, w); });
}

TEST(IndexScriptTest, ATagDbaseWouldReadOtherwiseGetsACommentInPlaceOfItsLine) {
  const std::string skipped = " skipped: dBASE IV cannot take its name or expressions as written\r\n";
  const std::string closing = "reindex\r\n\r\nProcedure del_tags\r\n";
  EXPECT_EQ(scriptOf({{"A&&B", "KEY1", "QTY>0", false, true}, {"C;", "KEY2", ""}, {"D&M", "KEY3", ""}}),
            "* tag A&&B" + skipped + "* tag C;" + skipped + "* tag D&M" + skipped + closing + "return\r\n");
  // The name as an index line would show it (CR, LF and 0x1A as blanks), its other control bytes and DEL as ?;
  // an empty name is shown as the key that stands in for it.
  EXPECT_EQ(scriptOf({{"PART", "UPPER(PART)", "", false, true},
                      {"E\x1b]0;\x07\r\x7f", "K&", ""},
                      {"", "A&B", ""},
                      {"LAST", "K", "F>0", true, false}}),
            "index on UPPER(PART) tag PART unique\r\n* tag E?]0;? ?" + skipped + "* tag A&B" + skipped +
                "index on K tag LAST for F>0 descending\r\n" + closing + "delete tag PART,LAST\r\nreturn\r\n");
}

}  // namespace
