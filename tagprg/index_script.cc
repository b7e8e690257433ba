// Names and expressions are copied byte for byte, except the three bytes that
// would end a dBASE command line or the program file early: those become blanks.
#include "index_script.h"

#include <string_view>

#include "format.h"

namespace tagprg {
namespace {

constexpr std::uint8_t kBlank = ' ';

void writeCopied(frame::ScriptWriter& output, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    const bool endsALine = byte == frame::kCarriageReturn || byte == frame::kLineFeed || byte == frame::kEndMark;
    frame::writeChar(output, endsALine ? kBlank : byte);
  }
}

}  // namespace

void writeIndexScript(frame::BlockFile& input, frame::ScriptWriter& output) {
  static TagList tags;  // far too large for the stack
  readTagDirectory(input, tags);
  for (std::uint32_t e = 0; e < tags.count; ++e) {
    readTagExpressions(input, tags.entries[e]);
    writeIndexLine(output, tags.entries[e]);
    // A later failure stops the program; every line before it has then reached the file.
    frame::flush(output);
  }
  frame::close(input);
  writeIndexClosing(output, tags);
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
  // "delete tag" without a name is a syntax error in dBASE, so an index without tags gets no such line.
  if (list.count > 0) {
    frame::writeText(output, "delete tag ");
    for (std::uint32_t e = 0; e < list.count; ++e) {
      if (e > 0) frame::writeChar(output, ',');
      writeCopied(output, textOf(list.entries[e].name));
    }
    frame::endLine(output);
  }
  frame::writeText(output, "return");
  frame::endLine(output);
}

}  // namespace tagprg
