// Names and expressions are copied byte for byte, except the three bytes that
// would end a dBASE command line or the program file early: those become blanks.
// A tag that dBASE would read otherwise than as written gets a comment instead.
#include "index_script.h"

#include <string_view>

#include "format.h"

namespace tagprg {
namespace {

constexpr std::uint8_t kBlank = ' ';
constexpr char kMacro = '&';
constexpr char kContinuation = ';';

bool endsALine(std::uint8_t byte) {
  return byte == frame::kCarriageReturn || byte == frame::kLineFeed || byte == frame::kEndMark;
}

// A byte as an index line writes it.
std::uint8_t asWritten(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  return endsALine(byte) ? kBlank : byte;
}

void writeCopied(frame::ScriptWriter& output, std::string_view text) {
  for (const char c : text) frame::writeChar(output, asWritten(c));
}

// dBASE reads an & in a command line as a macro, wherever it stands (&& starts a
// comment), and a line whose last byte but blanks and tabs is ; as going on in the next line.
bool readAsWritten(std::string_view text) {
  constexpr std::uint8_t kTab = '\t';
  std::uint8_t last = kBlank;
  for (const char c : text) {
    if (c == kMacro) return false;
    const std::uint8_t byte = asWritten(c);
    if (byte != kBlank && byte != kTab) last = byte;
  }
  return last != kContinuation;
}

void writeSkippedTagLine(frame::ScriptWriter& output, const TagEntry& entry) {
  frame::writeText(output, "* tag ");
  for (const char c : textOf(entry.name)) frame::writeChar(output, frame::shownByte(asWritten(c)));
  frame::writeText(output, " skipped: dBASE IV cannot take its name or expressions as written");
  frame::endLine(output);
}

}  // namespace

bool takenAsWritten(const TagEntry& entry) {
  return readAsWritten(textOf(entry.name)) && readAsWritten(textOf(entry.keyExpression)) &&
         readAsWritten(textOf(entry.forExpression));
}

frame::LeftOut writeIndexScript(frame::BlockFile& input, frame::ScriptWriter& output) {
  static TagList tags;  // far too large for the stack
  readTagDirectory(input, tags);
  frame::LeftOut leftOut{.parts = tags.count};
  for (std::uint32_t e = 0; e < tags.count; ++e) {
    readTagExpressions(input, tags.entries[e]);
    if (takenAsWritten(tags.entries[e])) {
      writeIndexLine(output, tags.entries[e]);
    } else {
      writeSkippedTagLine(output, tags.entries[e]);
      ++leftOut.comments;
    }
    // A later failure stops the program; every line before it has then reached the file.
    frame::flush(output);
  }
  frame::close(input);
  writeIndexClosing(output, tags);
  return leftOut;
}

void writeIndexLine(frame::ScriptWriter& output, const TagEntry& entry) {
  frame::writeText(output, "index on ");
  writeCopied(output, textOf(entry.keyExpression));
  frame::writeText(output, " tag ");
  writeCopied(output, textOf(entry.name));
  if (entry.forExpression.length > 0) {
    frame::writeText(output, " for ");
    writeCopied(output, textOf(entry.forExpression));
  }
  // dBASE's own order: INDEX ON key TAG name [FOR condition] [DESCENDING] [UNIQUE].
  if (entry.descending) frame::writeText(output, " descending");
  if (entry.unique) frame::writeText(output, " unique");
  frame::endLine(output);
}

void writeIndexClosing(frame::ScriptWriter& output, const TagList& list) {
  frame::writeText(output, "reindex");
  frame::endLine(output);
  frame::endLine(output);
  frame::writeText(output, "Procedure del_tags");
  frame::endLine(output);
  // "delete tag" without a name is a syntax error in dBASE, so an index without tags
  // written gets no such line; a skipped tag was never made, so it is not deleted.
  bool named = false;
  for (std::uint32_t e = 0; e < list.count; ++e) {
    if (!takenAsWritten(list.entries[e])) continue;
    frame::writeText(output, named ? "," : "delete tag ");
    writeCopied(output, textOf(list.entries[e].name));
    named = true;
  }
  if (named) frame::endLine(output);
  frame::writeText(output, "return");
  frame::endLine(output);
}

}  // namespace tagprg
