// Unit tests of the structure script: the name rule, the line of each kind of
// field, and the script around the field lines.
#include "structure_script.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using frame_test::ScratchFolder;

frame::FieldDescriptor descriptor(const std::string& nameArea, std::uint8_t type, std::uint8_t width = 0,
                                  std::uint8_t decimals = 0) {
  frame::FieldDescriptor d{};
  for (std::size_t i = 0; i < nameArea.size(); ++i) d.bytes[frame::kFieldNameOffset + i] = nameArea[i];
  d.bytes[frame::kFieldTypeOffset] = type;
  d.bytes[frame::kFieldWidthOffset] = width;
  d.bytes[frame::kFieldDecimalsOffset] = decimals;
  return d;
}

std::string bytesOf(const frame::FieldDescriptor& d) { return std::string(reinterpret_cast<const char*>(d.bytes), 32); }

// What `write` hands to a fresh ScriptWriter, read back from its file.
std::string written(const std::function<void(frame::ScriptWriter&)>& write) {
  ScratchFolder folder;
  frame::ScriptWriter writer;
  frame::create(writer, folder.path("out").c_str());
  write(writer);
  frame::close(writer);
  return folder.read("out");
}

// The field lines of one script, with a type-ahead of `typeahead`: what they have done so
// far, over a table of typed names of their own.
struct Fields {
  explicit Fields(std::uint32_t typeahead = fldprg::kLargestTypeahead)
      : names(std::make_unique<fldprg::TypedNames>()), script{.keys = {typeahead}, .names = names.get()} {}
  std::unique_ptr<fldprg::TypedNames> names;
  fldprg::FieldScript script;
};

// The line of `d` as the first field of a script whose type-ahead holds every key, in a
// table whose character widths are read `wide` or not.
std::string lineOf(const frame::FieldDescriptor& d, bool wide = false) {
  Fields fields;
  return written([&](frame::ScriptWriter& w) { fldprg::writeFieldLine(w, d, fields.script, wide); });
}

TEST(ScriptFieldNameTest, KeepsTheBytesAboveBlankFromOffsetsZeroToNine) {
  const struct {
    const char* what;
    std::string nameArea;  // descriptor offsets 0 to 10
    std::string name;
  } cases[] = {
      {"plain", "SALARY", "SALARY"},
      {"a 0x00 does not end the name", std::string("AB\0CD", 5), "ABCD"},
      {"a blank inside", "A B", "AB"},
      {"control bytes wherever they stand", "\x01" "A\x1f" "B\t\x0d", "AB"},
      {"0x20 dropped, 0x21 and 0x7F kept", " !\x7f", "!\x7f"},
      {"0x80 and above kept", "\x80\xd0\xa8\xff", "\x80\xd0\xa8\xff"},
      {"offset 10 never used", "ABCDEFGHIJK", "ABCDEFGHIJ"},
      {"offset 10 alone", std::string(10, '\0') + "K", ""},
      {"only 0x00 and blanks", std::string("  \0 \0", 5), ""},
      {"apostrophes are kept as they are", "O'BRIEN", "O'BRIEN"},
  };
  for (const auto& c : cases) {
    const fldprg::ScriptName name = fldprg::scriptFieldName(descriptor(c.nameArea, 'C'));
    EXPECT_EQ(std::string(fldprg::textOf(name)), c.name) << c.what;
  }
}

TEST(WriteFieldLineTest, LineByTypeWidthAndDecimals) {
  const struct {
    frame::FieldDescriptor field;
    const char* line;
  } cases[] = {
      {descriptor("NAME", 'C', 20), "keyboard 'NAME'+m+'C20'+m+'n'"},
      {descriptor("SALARY", 'N', 8, 2), "keyboard 'SALARY'+m+'N8'+m+'2'+m+'n'"},
      {descriptor("RATE", 'F', 12, 4), "keyboard 'RATE'+m+'F12'+m+'n'"},
      {descriptor("HIRED", 'D', 8), "keyboard 'HIRED'+m+'Dn'"},
      {descriptor("ACTIVE", 'L', 1), "keyboard 'ACTIVE'+m+'L'"},
      {descriptor("NOTES", 'M', 10), "keyboard 'NOTES'+m+'M'"},
      {descriptor("Q", 'N', 5, 0), "keyboard 'Q'+m+'N5'+m+'0'+m+'n'"},
      {descriptor("W13", 'C', 13), "keyboard 'W13'+m+'C13'+m+'n'"},
      {descriptor("D", 'D', 99, 7), "keyboard 'D'+m+'Dn'"},
      {descriptor("L", 'L', 99, 7), "keyboard 'L'+m+'L'"},
      {descriptor("M", 'M', 99, 7), "keyboard 'M'+m+'M'"},
      {descriptor("\xc4\xd0", 'C', 2), "keyboard '\xc4\xd0'+m+'C2'+m+'n'"},
  };
  for (const auto& c : cases) EXPECT_EQ(lineOf(c.field), std::string(c.line) + "\r\n");
}

TEST(WriteFieldLineTest, ApostrophesInANameStandInDoubleQuotes) {
  const struct {
    const char* name;
    const char* line;
  } cases[] = {
      {"O'BRIEN", "keyboard 'O'+\"'\"+'BRIEN'+m+'C5'+m+'n'"},
      {"'", "keyboard \"'\"+m+'C5'+m+'n'"},
      {"''", "keyboard \"'\"+\"'\"+m+'C5'+m+'n'"},
      {"'AB", "keyboard \"'\"+'AB'+m+'C5'+m+'n'"},
      {"AB'", "keyboard 'AB'+\"'\"+m+'C5'+m+'n'"},
      {"A''B'C", "keyboard 'A'+\"'\"+\"'\"+'B'+\"'\"+'C'+m+'C5'+m+'n'"},
      {"'+chr(7)+'", "keyboard \"'\"+'+chr(7)+'+\"'\"+m+'C5'+m+'n'"},
  };
  for (const auto& c : cases) EXPECT_EQ(lineOf(descriptor(c.name, 'C', 5)), std::string(c.line) + "\r\n");
}

TEST(WriteFieldLineTest, OtherTypesGetACommentInsteadOfKeystrokes) {
  const struct {
    std::string name;
    std::uint8_t type;
    const char* hex;
  } cases[] = {
      {"ID", 'I', "49"},    {"STAMP", 'T', "54"}, {"FLAGS", '0', "30"}, {"Z", 0x00, "00"},
      {"HI", 0xAB, "AB"},   {"FF", 0xFF, "FF"},   {"c", 'c', "63"},     {"n", 'n', "6E"},
      {"f", 'f', "66"},     {"d", 'd', "64"},     {"l", 'l', "6C"},     {"m", 'm', "6D"},
      {"O'BRIEN", 'G', "47"}, {"", 'B', "42"},
  };
  for (const auto& c : cases) {
    // A field without a name is named by its place.
    EXPECT_EQ(lineOf(descriptor(c.name, c.type, 4, 2)), "* field " + (c.name.empty() ? "number 1" : c.name) +
                                                            " skipped: type 0x" + c.hex + " is not C, N, F, D, L or M\r\n");
  }
}

TEST(WriteFieldLineTest, WidthsAndDecimalsAtDbaseIvLimits) {
  const struct {
    frame::FieldDescriptor field;
    const char* line;
  } cases[] = {
      {descriptor("C1", 'C', 1), "keyboard 'C1'+m+'C1'+m+'n'"},
      {descriptor("C254", 'C', 254), "keyboard 'C254'+m+'C254'+m+'n'"},
      {descriptor("C255", 'C', 255), "* field C255 skipped: a character field of 255 bytes is wider than dBASE IV allows"},
      {descriptor("C0", 'C', 0), "* field C0 skipped: a character field of 0 bytes is narrower than dBASE IV allows"},
      {descriptor("N20", 'N', 20), "keyboard 'N20'+m+'N20'+m+'0'+m+'n'"},
      {descriptor("N21", 'N', 21), "* field N21 skipped: a numeric field of 21 digits is wider than dBASE IV allows"},
      {descriptor("N0", 'N', 0), "* field N0 skipped: a numeric field of 0 digits is narrower than dBASE IV allows"},
      {descriptor("N0D3", 'N', 0, 3), "* field N0D3 skipped: a numeric field of 0 digits is narrower than dBASE IV allows"},
      {descriptor("N255", 'N', 255, 255),
       "* field N255 skipped: a numeric field of 255 digits is wider than dBASE IV allows"},
      {descriptor("N20D18", 'N', 20, 18), "keyboard 'N20D18'+m+'N20'+m+'18'+m+'n'"},
      {descriptor("N20D19", 'N', 20, 19),
       "* field N20D19 skipped: a numeric field of 20 digits cannot hold 19 decimals in dBASE IV"},
      {descriptor("N3D2", 'N', 3, 2), "keyboard 'N3D2'+m+'N3'+m+'2'+m+'n'"},
      {descriptor("N3D3", 'N', 3, 3), "* field N3D3 skipped: a numeric field of 3 digits cannot hold 3 decimals in dBASE IV"},
      {descriptor("N4D3", 'N', 4, 3), "keyboard 'N4D3'+m+'N4'+m+'3'+m+'n'"},
      {descriptor("N1D0", 'N', 1, 0), "keyboard 'N1D0'+m+'N1'+m+'0'+m+'n'"},
      {descriptor("N1D1", 'N', 1, 1), "* field N1D1 skipped: a numeric field of 1 digits cannot hold 1 decimals in dBASE IV"},
      {descriptor("F20", 'F', 20), "keyboard 'F20'+m+'F20'+m+'n'"},
      {descriptor("F21", 'F', 21), "* field F21 skipped: a float field of 21 digits is wider than dBASE IV allows"},
      {descriptor("F0", 'F', 0), "* field F0 skipped: a float field of 0 digits is narrower than dBASE IV allows"},
      // An F field's decimals are never typed, so the design screen never sees them.
      {descriptor("F3D3", 'F', 3, 3), "keyboard 'F3D3'+m+'F3'+m+'n'"},
      {descriptor("F20D25", 'F', 20, 25), "keyboard 'F20D25'+m+'F20'+m+'n'"},
      // D, L and M fields get their width from the design screen.
      {descriptor("D0", 'D', 0, 0), "keyboard 'D0'+m+'Dn'"},
      {descriptor("L255", 'L', 255, 255), "keyboard 'L255'+m+'L'"},
      {descriptor("M0", 'M', 0, 30), "keyboard 'M0'+m+'M'"},
      {descriptor("A&M", 'N', 0), "* field A&M skipped: a numeric field of 0 digits is narrower than dBASE IV allows"},
  };
  for (const auto& c : cases) EXPECT_EQ(lineOf(c.field), std::string(c.line) + "\r\n");
}

TEST(WriteFieldLineTest, AmpersandsInANameAreTypedAsChr38) {
  const struct {
    const char* name;
    const char* expression;
  } cases[] = {
      {"A&M", "'A'+chr(38)+'M'"},
      {"&", "chr(38)"},
      {"A&&B", "'A'+chr(38)+chr(38)+'B'"},
      {"O'&X", "'O'+\"'\"+chr(38)+'X'"},
      {"&'", "chr(38)+\"'\""},
      {"&M.", "chr(38)+'M.'"},
      {"AMPERSAND", "'AMPERSAND'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lineOf(descriptor(c.name, 'C', 5)), std::string("keyboard ") + c.expression + "+m+'C5'+m+'n'\r\n")
        << c.name;
  }
}

// The comment lines of a script.
std::uint64_t commentsIn(const std::string& script) {
  std::uint64_t comments = script.starts_with("*") ? 1 : 0;
  for (std::size_t at = script.find("\n*"); at != std::string::npos; at = script.find("\n*", at + 1)) ++comments;
  return comments;
}

TEST(WriteFieldLineTest, FieldsTheTypeaheadCannotHoldAreLeftOutFromTheFirstOnwards) {
  // Keys each typed line queues (a piece is one key): O'& 8, A&B 10, NEXT 11, E's L 3;
  // 32 in all, and 2 for the closing line.
  const struct {
    const char* name;
    frame::FieldDescriptor field;
    const char* line;  // while there is room
  } fields[] = {
      {"O'&", descriptor("O'&", 'C', 5), "keyboard 'O'+\"'\"+chr(38)+m+'C5'+m+'n'"},
      {"WIDE", descriptor("WIDE", 'C', 255),
       "* field WIDE skipped: a character field of 255 bytes is wider than dBASE IV allows"},
      {"ID", descriptor("ID", 'I', 4), "* field ID skipped: type 0x49 is not C, N, F, D, L or M"},
      {"A&B", descriptor("A&B", 'N', 5, 1), "keyboard 'A'+chr(38)+'B'+m+'N5'+m+'1'+m+'n'"},
      {"NEXT", descriptor("NEXT", 'C', 200), "keyboard 'NEXT'+m+'C200'+m+'n'"},
      {"E", descriptor("E", 'L', 1), "keyboard 'E'+m+'L'"},
      {"ODD", descriptor("ODD", 'T', 8), "* field ODD skipped: type 0x54 is not C, N, F, D, L or M"},
  };
  constexpr int kFields = sizeof fields / sizeof fields[0];
  const struct {
    std::uint32_t typeahead;
    int firstLeftOut;      // from this field on, each gets the full-buffer comment, whatever it is
    std::uint32_t queued;  // the keys of the fields typed before it
  } cases[] = {
      {2000, kFields, 32}, {34, kFields, 32},  // exactly enough
      {33, 5, 29},         {31, 5, 29},        // E's 3 keys would pass the size
      {30, 4, 18},         {20, 4, 18},  {19, 3, 8},  {10, 3, 8},
      {9, 0, 0},  // not even the first: the fields refused on their own account get the same comment
  };
  for (const auto& c : cases) {
    Fields typed(c.typeahead);
    const fldprg::KeyCount& keys = typed.script.keys;
    const std::string script = written([&](frame::ScriptWriter& w) {
      for (const auto& f : fields) fldprg::writeFieldLine(w, f.field, typed.script, false);
    });
    std::string expected;
    for (int i = 0; i < kFields; ++i) {
      expected += i < c.firstLeftOut ? std::string(fields[i].line)
                                     : "* field " + std::string(fields[i].name) + " skipped: the type-ahead buffer is full";
      expected += "\r\n";
    }
    EXPECT_EQ(script, expected) << c.typeahead;
    EXPECT_EQ(keys.queued, c.queued) << c.typeahead;
    EXPECT_EQ(keys.full, c.firstLeftOut < kFields) << c.typeahead;
    EXPECT_EQ(typed.script.fields, std::uint64_t{kFields}) << c.typeahead;
    EXPECT_EQ(typed.script.comments, commentsIn(expected)) << c.typeahead;
  }
}

TEST(WriteFieldLineTest, TheDesignScreenTakesEachNameOnceAndNoEmptyOne) {
  const std::string noName = std::string(" \0\t", 3);
  const struct {
    const char* what;
    std::vector<frame::FieldDescriptor> fields;
    std::vector<std::string> lines;
    std::uint32_t typeahead = fldprg::kLargestTypeahead;
  } cases[] = {
      {"the same name in another case",
       {descriptor("ID", 'C', 5), descriptor("Id", 'N', 4), descriptor("iD", 'L')},
       {"keyboard 'ID'+m+'C5'+m+'n'", "* field Id skipped: an earlier field has the same name",
        "* field iD skipped: an earlier field has the same name"}},
      {"no name: named by its place",
       {descriptor("A", 'C', 1), descriptor("", 'C', 1), descriptor(noName, 'L')},
       {"keyboard 'A'+m+'C1'+m+'n'", "* field number 2 skipped: it has no name",
        "* field number 3 skipped: it has no name"}},
      {"only a typed field's name counts",
       {descriptor("WIDE", 'C', 255), descriptor("wide", 'C', 5), descriptor("WIDE", 'D')},
       {"* field WIDE skipped: a character field of 255 bytes is wider than dBASE IV allows",
        "keyboard 'wide'+m+'C5'+m+'n'", "* field WIDE skipped: an earlier field has the same name"}},
      {"the type and width reasons come first",
       {descriptor("X", 'C', 1), descriptor("x", 'I', 4), descriptor("X", 'N', 0), descriptor("", 'T')},
       {"keyboard 'X'+m+'C1'+m+'n'", "* field x skipped: type 0x49 is not C, N, F, D, L or M",
        "* field X skipped: a numeric field of 0 digits is narrower than dBASE IV allows",
        "* field number 4 skipped: type 0x54 is not C, N, F, D, L or M"}},
      {"a name is the bytes typed",
       {descriptor("A B", 'L'), descriptor("AB", 'L'), descriptor(std::string("a\0b", 3), 'L')},
       {"keyboard 'AB'+m+'L'", "* field AB skipped: an earlier field has the same name",
        "* field ab skipped: an earlier field has the same name"}},
      {"only ASCII letters have a case",
       {descriptor("\xe4", 'L'), descriptor("\xc4", 'L'), descriptor("_1", 'L'), descriptor("_1", 'M')},
       {"keyboard '\xe4'+m+'L'", "keyboard '\xc4'+m+'L'", "keyboard '_1'+m+'L'",
        "* field _1 skipped: an earlier field has the same name"}},
      {"a name within another, and the same bytes in another order",
       {descriptor("NAME", 'L'), descriptor("NAME2", 'L'), descriptor("NAM", 'L'), descriptor("AMEN", 'L'),
        descriptor("name2", 'L')},
       {"keyboard 'NAME'+m+'L'", "keyboard 'NAME2'+m+'L'", "keyboard 'NAM'+m+'L'", "keyboard 'AMEN'+m+'L'",
        "* field name2 skipped: an earlier field has the same name"}},
      {"a duplicate or an empty name queues nothing",
       {descriptor("AB", 'L'), descriptor("ab", 'C', 200), descriptor("", 'N', 20, 2), descriptor("CD", 'L')},
       {"keyboard 'AB'+m+'L'", "* field ab skipped: an earlier field has the same name",
        "* field number 3 skipped: it has no name", "keyboard 'CD'+m+'L'"},
       2 + 4 + 4},
      {"no room: the full buffer's comment, by place for no name",
       {descriptor("AB", 'L'), descriptor("", 'L'), descriptor("ab", 'L')},
       {"keyboard 'AB'+m+'L'", "* field number 2 skipped: it has no name",
        "* field ab skipped: an earlier field has the same name"},
       2 + 4},
      {"no room at all",
       {descriptor("", 'L'), descriptor("AB", 'L')},
       {"* field number 1 skipped: it has no name", "* field AB skipped: the type-ahead buffer is full"},
       2 + 3},
  };
  for (const auto& c : cases) {
    Fields typed(c.typeahead);
    const std::string script = written([&](frame::ScriptWriter& w) {
      for (const auto& f : c.fields) fldprg::writeFieldLine(w, f, typed.script, false);
    });
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\r\n";
    EXPECT_EQ(script, expected) << c.what;
    EXPECT_EQ(typed.script.comments, commentsIn(expected)) << c.what;
  }
}

TEST(TypedNamesTest, HoldEveryNameTheLargestTypeaheadLeavesRoomFor) {
  // Names of ten bytes, the longest, on L fields, which queue the fewest other keys: 12 keys a field.
  const auto nameOf = [](std::uint32_t i) {
    std::string name = "N000000000";
    for (std::size_t at = name.size(); i > 0; i /= 10) name[--at] = static_cast<char>('0' + i % 10);
    return name;
  };
  constexpr std::uint32_t kTyped = (fldprg::kLargestTypeahead - fldprg::kClosingKeys) / 12;
  Fields typed;
  const std::string script = written([&](frame::ScriptWriter& w) {
    for (std::uint32_t i = 0; i <= kTyped; ++i) fldprg::writeFieldLine(w, descriptor(nameOf(i), 'L'), typed.script, false);
  });
  EXPECT_EQ(typed.script.comments, 1u) << "all but the last typed";
  EXPECT_TRUE(script.ends_with("* field " + nameOf(kTyped) + " skipped: the type-ahead buffer is full\r\n"));
  EXPECT_EQ(typed.names->used, kTyped * 11);
  EXPECT_LE(typed.names->used, fldprg::kTypedNamesSize);
  for (const std::uint32_t i : {0u, kTyped / 2, kTyped - 1}) {
    EXPECT_TRUE(fldprg::typedBefore(*typed.names, fldprg::scriptFieldName(descriptor(nameOf(i), 'L')))) << i;
  }
  EXPECT_FALSE(fldprg::typedBefore(*typed.names, fldprg::scriptFieldName(descriptor(nameOf(kTyped), 'L'))));
}

// A header whose length at offset 8 is `headerLength`, as read from a file that held all of it or not.
frame::DbfHeader headerWithLength(std::uint32_t headerLength, bool complete = true) {
  frame::DbfHeader header{};
  header.bytes[frame::kHeaderLengthOffset] = static_cast<std::uint8_t>(headerLength & 0xFF);
  header.bytes[frame::kHeaderLengthOffset + 1] = static_cast<std::uint8_t>(headerLength >> 8);
  header.complete = complete;
  return header;
}

// The header length of a table of `fields` descriptors and the terminator.
constexpr std::uint32_t lengthFor(std::uint32_t fields) { return 32 + 32 * fields + 1; }

TEST(TypeaheadSizeTest, RoomForTwentyOneKeysAFieldAndTwoMore) {
  const struct {
    const char* what;
    frame::DbfHeader header;
    std::uint32_t size;
  } cases[] = {
      {"no fields", headerWithLength(lengthFor(0)), 2000},
      {"94 fields", headerWithLength(lengthFor(94)), 2000},
      {"95 fields: 1997 keys", headerWithLength(lengthFor(95)), 2000},
      {"96 fields", headerWithLength(lengthFor(96)), 2018},
      {"96 fields and 31 more bytes", headerWithLength(lengthFor(96) + 31), 2018},
      {"97 fields' room, from a backlink area", headerWithLength(lengthFor(96) + 32), 2039},
      {"255 fields", headerWithLength(lengthFor(255)), 5357},
      {"1523 fields", headerWithLength(lengthFor(1523)), 31985},
      {"1524 fields: the cap", headerWithLength(lengthFor(1524)), 32000},
      {"the largest header length", headerWithLength(0xFFFF), 32000},
      {"a header length below 33", headerWithLength(32), 2000},
      {"a header length of 0", headerWithLength(0), 2000},
      {"a header cut short by the end of the file", headerWithLength(lengthFor(255), false), 2000},
  };
  for (const auto& c : cases) EXPECT_EQ(fldprg::typeaheadSizeFor(c.header), c.size) << c.what;
}

TEST(WriteFieldLineTest, ACharacterFieldWithADecimalByteTakesTheTablesReading) {
  // Read wide, the decimal byte is the width's high byte; read narrow, the width byte is the
  // width. For other types the decimal byte is a decimal count either way.
  const struct {
    frame::FieldDescriptor field;
    const char* wide;
    const char* narrow;
  } cases[] = {
      {descriptor("WIDE", 'C', 44, 1), "* field WIDE skipped: a character field of 300 bytes is wider than dBASE IV allows",
       "keyboard 'WIDE'+m+'C44'+m+'n'"},
      {descriptor("W13", 'C', 13, 13),
       "* field W13 skipped: a character field of 3341 bytes is wider than dBASE IV allows",
       "keyboard 'W13'+m+'C13'+m+'n'"},
      {descriptor("BIG", 'C', 255, 255),
       "* field BIG skipped: a character field of 65535 bytes is wider than dBASE IV allows",
       "* field BIG skipped: a character field of 255 bytes is wider than dBASE IV allows"},
      {descriptor("EVEN", 'C', 0, 1), "* field EVEN skipped: a character field of 256 bytes is wider than dBASE IV allows",
       "* field EVEN skipped: a character field of 0 bytes is narrower than dBASE IV allows"},
      {descriptor("O'K", 'C', 4, 1), "* field O'K skipped: a character field of 260 bytes is wider than dBASE IV allows",
       "keyboard 'O'+\"'\"+'K'+m+'C4'+m+'n'"},
      {descriptor("C20", 'C', 20, 0), "keyboard 'C20'+m+'C20'+m+'n'", "keyboard 'C20'+m+'C20'+m+'n'"},
      {descriptor("NUM", 'N', 44, 1), "* field NUM skipped: a numeric field of 44 digits is wider than dBASE IV allows",
       "* field NUM skipped: a numeric field of 44 digits is wider than dBASE IV allows"},
      {descriptor("N5", 'N', 5, 1), "keyboard 'N5'+m+'N5'+m+'1'+m+'n'", "keyboard 'N5'+m+'N5'+m+'1'+m+'n'"},
      {descriptor("FLT", 'F', 44, 1), "* field FLT skipped: a float field of 44 digits is wider than dBASE IV allows",
       "* field FLT skipped: a float field of 44 digits is wider than dBASE IV allows"},
      {descriptor("LOW", 'c', 44, 1), "* field LOW skipped: type 0x63 is not C, N, F, D, L or M",
       "* field LOW skipped: type 0x63 is not C, N, F, D, L or M"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lineOf(c.field, true), std::string(c.wide) + "\r\n");
    EXPECT_EQ(lineOf(c.field, false), std::string(c.narrow) + "\r\n");
  }
}

TEST(WriteStructureScriptTest, PreambleSetsTheTypeaheadSize) {
  for (const std::uint32_t size : {2000u, 5357u, 32000u}) {
    const std::string preamble = written([&](frame::ScriptWriter& w) { fldprg::writeScriptPreamble(w, size); });
    EXPECT_EQ(preamble, "close all\r\nclear all\r\nset safety on\r\nset dbtrap off\r\nset typeahead to " +
                            std::to_string(size) + "\r\nm=chr(13)\r\n");
  }
}

TEST(WriteStructureScriptTest, PreambleFieldLinesClosingAndNothingAfterTheTerminator) {
  const std::string header(32, '\0');
  const frame::FieldDescriptor field = descriptor("NAME", 'C', 20);
  // The record after the terminator looks like a descriptor but is never read as one.
  std::string record = " ";
  record += bytesOf(descriptor("REC", 'C', 3));
  ScratchFolder folder;
  frame::ByteReader reader;
  const std::string table = header + bytesOf(field) + "\r" + record;
  ASSERT_EQ(frame::open(reader, folder.write("t.dbf", table).c_str()), 0);
  const std::string script =
      written([&](frame::ScriptWriter& w) { fldprg::writeStructureScript(reader, w, "dir/Staff.x"); });
  frame::close(reader);
  EXPECT_EQ(script,
            "close all\r\n"
            "clear all\r\n"
            "set safety on\r\n"
            "set dbtrap off\r\n"
            "set typeahead to 2000\r\n"
            "m=chr(13)\r\n"
            "keyboard 'NAME'+m+'C20'+m+'n'\r\n"
            "keyboard chr(23)+'n'\r\n"
            "create dir/Staff.x\r\n"
            "set typeahead to 20\r\n");
}

// A table header with the record length `recordLength` at offset 10.
std::string headerBytes(std::uint16_t recordLength) {
  std::string header(32, '\0');
  header[frame::kRecordLengthOffset] = static_cast<char>(recordLength & 0xFF);
  header[frame::kRecordLengthOffset + 1] = static_cast<char>(recordLength >> 8);
  return header;
}

// The field lines of the script for `table`, between the preamble and the closing lines.
std::string fieldLinesOf(const std::string& table) {
  ScratchFolder folder;
  frame::ByteReader reader;
  EXPECT_EQ(frame::open(reader, folder.write("t.dbf", table).c_str()), 0);
  const std::string script = written([&](frame::ScriptWriter& w) { fldprg::writeStructureScript(reader, w, "t"); });
  frame::close(reader);
  const std::string preambleEnd = "m=chr(13)\r\n";
  const std::string closing = "keyboard chr(23)+'n'\r\ncreate t\r\nset typeahead to 20\r\n";
  const std::size_t from = script.find(preambleEnd);
  EXPECT_NE(from, std::string::npos);
  EXPECT_TRUE(script.ends_with(closing)) << script;
  return script.substr(from + preambleEnd.size(), script.size() - closing.size() - from - preambleEnd.size());
}

TEST(WriteStructureScriptTest, TheRecordLengthDecidesHowWideACharacterFieldIs) {
  // CODE C 10 with a decimal byte of 1 and QTY N 4: 14 bytes a record narrow, 270 wide, flag included 15 or 271.
  const std::string before = bytesOf(descriptor("BEFORE", 'C', 3));
  const std::string code = bytesOf(descriptor("CODE", 'C', 10, 1));
  const std::string qty = bytesOf(descriptor("QTY", 'N', 4));
  const std::string after = bytesOf(descriptor("AFTER", 'C', 2, 1));
  const std::string narrow = "keyboard 'BEFORE'+m+'C3'+m+'n'\r\nkeyboard 'CODE'+m+'C10'+m+'n'\r\n"
                             "keyboard 'QTY'+m+'N4'+m+'0'+m+'n'\r\nkeyboard 'AFTER'+m+'C2'+m+'n'\r\n";
  const std::string wide = "keyboard 'BEFORE'+m+'C3'+m+'n'\r\n"
                           "* field CODE skipped: a character field of 266 bytes is wider than dBASE IV allows\r\n"
                           "keyboard 'QTY'+m+'N4'+m+'0'+m+'n'\r\n"
                           "* field AFTER skipped: a character field of 258 bytes is wider than dBASE IV allows\r\n";
  const struct {
    const char* what;
    std::uint16_t recordLength;
    std::string after;  // what follows the descriptors
    const std::string& lines;
  } cases[] = {
      {"the narrow record length", 1 + 3 + 10 + 4 + 2, "\r", narrow},
      {"the wide record length", 1 + 3 + 266 + 4 + 258, "\r", wide},
      {"a record length that fits neither", 600, "\r", narrow},
      {"no record length", 0, "\r", narrow},
      // The widths are summed as the walk finds the descriptors, whatever the header length says.
      {"the wide record length, no terminator", 1 + 3 + 266 + 4 + 258, "", wide},
      {"records after the terminator", 1 + 3 + 266 + 4 + 258, "\r " + bytesOf(descriptor("REC", 'C', 1, 9)), wide},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fieldLinesOf(headerBytes(c.recordLength) + before + code + qty + after + c.after), c.lines) << c.what;
  }
}

TEST(WriteStructureScriptTest, TheWidthsAheadAreSummedAsTheWalkFindsThem) {
  // A descriptor cut off by the end of the file is no field: 271 is the record length of
  // CODE read wide and QTY alone.
  const std::string table = headerBytes(271) + bytesOf(descriptor("CODE", 'C', 10, 1)) +
                            bytesOf(descriptor("QTY", 'N', 4)) + bytesOf(descriptor("CUT", 'C', 200, 1)).substr(0, 31);
  EXPECT_EQ(fieldLinesOf(table),
            "* field CODE skipped: a character field of 266 bytes is wider than dBASE IV allows\r\n"
            "keyboard 'QTY'+m+'N4'+m+'0'+m+'n'\r\n");
}

TEST(TableNameTest, ANameDbaseIvCannotTypeAtItsDotPrompt) {
  const struct {
    std::string name;
    bool typeable;
  } cases[] = {
      {"R_D", true},           {"C:DATA\\STAFF", true}, {"data/staff", true}, {"staff.x", true},
      {"\xc4\xd0\xa8", true},  {"~$!#%@`^{}-", true},    {"a&m", false},       {"x&&y", false},
      {"(m)", false},          {"o'brien", false},      {"v(1", false},       {"v1)", false},
      {"my parts", false},     {"semi;", false},        {"t\r\n! del *.*", false}, {"tab\t", false},
      {std::string("nul\0x", 5), false},               {"del\x7f", false},   {"\x1f", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fldprg::typeableTableName(c.name), c.typeable) << c.name;
  for (const char c : std::string_view("\"'()*?<>|+,=[]")) {
    EXPECT_FALSE(fldprg::typeableTableName(std::string("a") + c + "b")) << c;
  }
}

TEST(TableNameTest, AnUntypeableNameGivesOneCommentAndNothingOfTheTableIsRead) {
  const struct {
    std::string name;
    const char* line;
  } cases[] = {
      {"t\r\n! del *.*", "* the table name t?" "?! del *.* cannot be typed in dBASE IV: rename the table"},
      {"a&m", "* the table name a&m cannot be typed in dBASE IV: rename the table"},
      {"my parts", "* the table name my parts cannot be typed in dBASE IV: rename the table"},
      {"x;", "* the table name x; cannot be typed in dBASE IV: rename the table"},
      {"(m)", "* the table name (m) cannot be typed in dBASE IV: rename the table"},
      {"\x1b]0;\x07\x7f\x1a\xe9", "* the table name ?]0;?" "??\xe9 cannot be typed in dBASE IV: rename the table"},
  };
  const std::string table = bytesOf(descriptor("HEAD", 'C', 1)) + bytesOf(descriptor("NAME", 'C', 20)) + "\r";
  for (const auto& c : cases) {
    ScratchFolder folder;
    frame::ByteReader reader;
    ASSERT_EQ(frame::open(reader, folder.write("t.dbf", table).c_str()), 0);
    frame::LeftOut leftOut;
    const std::string script =
        written([&](frame::ScriptWriter& w) { leftOut = fldprg::writeStructureScript(reader, w, c.name); });
    EXPECT_EQ(script, std::string(c.line) + "\r\n");
    EXPECT_EQ(frame::readByte(reader), 'H') << "the reader still stands at the table's first byte";
    EXPECT_TRUE(leftOut.baseNameRefused);
    EXPECT_EQ(leftOut.parts, 0u);
    frame::close(reader);
  }
}

TEST(WriteStructureScriptTest, TellsHowManyOfTheFieldsItMetGotAComment) {
  const std::string typed = bytesOf(descriptor("NAME", 'C', 20));
  const std::string wide = bytesOf(descriptor("X", 'N', 24, 15));
  const struct {
    const char* what;
    std::string descriptors;
    std::uint64_t comments;
    std::uint64_t fields;
  } cases[] = {
      {"no fields", "\r", 0, 0},
      {"all typed", typed + "\r", 0, 1},
      {"one of three left out", typed + wide + bytesOf(descriptor("N2", 'L')) + "\r", 1, 3},
      {"the same name twice and a wide one", typed + typed + wide + "\r", 2, 3},
      {"no terminator: every descriptor the walk meets", typed + wide + wide, 2, 3},
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    frame::ByteReader reader;
    ASSERT_EQ(frame::open(reader, folder.write("t.dbf", std::string(32, '\0') + c.descriptors).c_str()), 0);
    frame::LeftOut leftOut;
    (void)written([&](frame::ScriptWriter& w) { leftOut = fldprg::writeStructureScript(reader, w, "t"); });
    frame::close(reader);
    EXPECT_EQ(leftOut.comments, c.comments) << c.what;
    EXPECT_EQ(leftOut.parts, c.fields) << c.what;
    EXPECT_FALSE(leftOut.baseNameRefused) << c.what;
  }
}

}  // namespace
