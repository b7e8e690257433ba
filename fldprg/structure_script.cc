// Each field line is one string expression, so running it queues the field's
// keystrokes in one go; the string is built so that no name byte can end it or
// run as dBASE code, and a field the design screen would refuse (its type, its
// width, its name), or one the type-ahead buffer has no room for, gets a comment
// so the rest stay in step.
#include "structure_script.h"

#include "format.h"

namespace fldprg {
namespace {

// Name bytes up to this value (0x00, control bytes, blank) cannot be typed into a name.
constexpr std::uint8_t kLastSkippedNameByte = 0x20;
constexpr std::uint8_t kApostrophe = '\'';
// Joins the pieces of a string expression.
constexpr std::uint8_t kJoin = '+';
// An apostrophe inside an apostrophe string would end it, so it goes in double quotes.
constexpr std::string_view kQuotedApostrophe = "\"'\"";
// An ampersand inside a string is still dBASE code: "&m" would be Enter and "&&"
// would end the line, so each one is typed as this piece.
constexpr std::string_view kQuotedAmpersand = "chr(38)";
constexpr std::uint8_t kAmpersand = '&';
// Closes the string, adds m (Enter) and opens the next string.
constexpr std::string_view kEnter = "'+m+'";
// The answer to the design screen's index question.
constexpr std::uint8_t kNoIndex = 'n';

// The most keystrokes a field could queue whatever its width and decimal bytes
// hold: 10 for its name, Enter, the type letter, 3 width digits, Enter, 3 decimal
// digits, Enter and n. A field within dBASE IV's limits queues at most 19.
constexpr std::uint32_t kMostKeysPerField = 21;
// The header length of a table without fields: the header and the terminator.
constexpr std::uint32_t kHeaderLengthWithoutFields = frame::kDbfHeaderSize + 1;

// The keystrokes that follow a type's letter, in the order the design screen asks
// for them, and the widths it takes for the types that ask for one.
struct TypeKeys {
  std::uint8_t letter;
  bool width;     // the width, then Enter
  bool decimals;  // the decimal count, then Enter
  bool index;     // the index answer
  std::string_view kind;  // the type as a refusal comment names it
  std::string_view unit;  // what its width counts
  std::uint32_t widest;   // the widest field dBASE IV takes; the narrowest is 1
};

constexpr TypeKeys kTypes[] = {
    {'C', true, false, true, "character", "bytes", 254},
    {'N', true, true, true, "numeric", "digits", 20},
    {'F', true, false, true, "float", "digits", 20},
    {'D', false, false, true, {}, {}, 0},
    {'L', false, false, false, {}, {}, 0},
    {'M', false, false, false, {}, {}, 0},
};

// The most decimals dBASE IV takes in a numeric field.
constexpr std::uint32_t kMostDecimals = 18;

const TypeKeys* typeKeysOf(std::uint8_t type) {
  for (const TypeKeys& keys : kTypes) {
    if (keys.letter == type) return &keys;
  }
  return nullptr;
}

// A name byte that cannot stand inside an apostrophe string, and the piece that types it instead.
std::string_view pieceFor(std::uint8_t byte) {
  if (byte == kApostrophe) return kQuotedApostrophe;
  if (byte == kAmpersand) return kQuotedAmpersand;
  return {};
}

// The name as a string expression: apostrophe strings, and each apostrophe and
// ampersand as a piece of its own, joined by "+". Each piece types one key.
void writeNameExpression(frame::ScriptWriter& output, const ScriptName& name) {
  if (name.length == 0) {
    frame::writeChar(output, kApostrophe);
    frame::writeChar(output, kApostrophe);
    return;
  }
  for (std::uint32_t at = 0; at < name.length;) {
    if (at > 0) frame::writeChar(output, kJoin);
    const std::string_view piece = pieceFor(name.bytes[at]);
    if (!piece.empty()) {
      frame::writeText(output, piece);
      ++at;
      continue;
    }
    frame::writeChar(output, kApostrophe);
    while (at < name.length && pieceFor(name.bytes[at]).empty()) frame::writeChar(output, name.bytes[at++]);
    frame::writeChar(output, kApostrophe);
  }
}

// A comment names the field by its name, or one without a name by its place among the descriptors.
void writeSkippedHead(frame::ScriptWriter& output, const ScriptName& name, std::uint32_t place) {
  frame::writeText(output, "* field ");
  if (name.length == 0) {
    frame::writeText(output, "number ");
    frame::writeText(output, frame::decimalOf(place).text());
  } else {
    frame::writeText(output, textOf(name));
  }
  frame::writeText(output, " skipped: ");
}

// Typing anything for such a field would put every later field's keystrokes out of step.
void writeUnknownTypeLine(frame::ScriptWriter& output, const ScriptName& name, std::uint32_t place, std::uint8_t type) {
  writeSkippedHead(output, name, place);
  frame::writeText(output, "type 0x");
  frame::writeChar(output, frame::kHexDigits[type >> 4]);
  frame::writeChar(output, frame::kHexDigits[type & 0x0F]);
  frame::writeText(output, " is not C, N, F, D, L or M");
  frame::endLine(output);
}

// The design screen refuses a width or a decimal count beyond dBASE IV's limits
// and keeps asking for it, so every later keystroke would land in the wrong
// column; such a field gets a comment that names what dBASE IV does not take.
// An F field's decimals are not typed, so they are not checked.
bool writeRefusedFieldLine(frame::ScriptWriter& output, const ScriptName& name, std::uint32_t place,
                           const TypeKeys& keys, const frame::FieldDescriptor& descriptor, bool wide) {
  if (!keys.width) return false;
  const std::uint32_t width = frame::fieldWidthOf(descriptor, wide);
  const std::uint32_t decimals = descriptor.bytes[frame::kFieldDecimalsOffset];
  const bool decimalsRefused = keys.decimals && (decimals > kMostDecimals || (decimals != 0 && decimals >= width));
  if (width != 0 && width <= keys.widest && !decimalsRefused) return false;
  writeSkippedHead(output, name, place);
  frame::writeText(output, "a ");
  frame::writeText(output, keys.kind);
  frame::writeText(output, " field of ");
  frame::writeNumber(output, static_cast<std::int32_t>(width));
  frame::writeChar(output, ' ');
  frame::writeText(output, keys.unit);
  if (width == 0) {
    frame::writeText(output, " is narrower than dBASE IV allows");
  } else if (width > keys.widest) {
    frame::writeText(output, " is wider than dBASE IV allows");
  } else {
    frame::writeText(output, " cannot hold ");
    frame::writeNumber(output, static_cast<std::int32_t>(decimals));
    frame::writeText(output, " decimals in dBASE IV");
  }
  frame::endLine(output);
  return true;
}

// Keys a decimal number of 0 to 255 types.
std::uint32_t digitsOf(std::uint32_t value) { return value < 10 ? 1 : value < 100 ? 2 : 3; }

// The keys a field's keyboard line queues: each name byte is one key, whether it
// stands in a string or as a piece, then Enter, the letter and the type's columns.
std::uint32_t keysOfLine(const ScriptName& name, const TypeKeys& keys, const frame::FieldDescriptor& descriptor) {
  std::uint32_t count = name.length + 2;
  if (keys.width) count += digitsOf(descriptor.bytes[frame::kFieldWidthOffset]) + 1;
  if (keys.decimals) count += digitsOf(descriptor.bytes[frame::kFieldDecimalsOffset]) + 1;
  if (keys.index) ++count;
  return count;
}

void writeFullBufferLine(frame::ScriptWriter& output, const ScriptName& name, std::uint32_t place) {
  writeSkippedHead(output, name, place);
  frame::writeText(output, "the type-ahead buffer is full");
  frame::endLine(output);
}

// The design screen refuses an empty name and one that an earlier field has, and keeps
// asking for the name, so the field's other keys would become its name.
bool writeRefusedNameLine(frame::ScriptWriter& output, const ScriptName& name, std::uint32_t place,
                          const TypedNames& names) {
  if (name.length != 0 && !typedBefore(names, name)) return false;
  writeSkippedHead(output, name, place);
  frame::writeText(output, name.length == 0 ? "it has no name" : "an earlier field has the same name");
  frame::endLine(output);
  return true;
}

std::uint8_t upperCaseOf(std::uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte;
}

// A name's tag in the typed names: its length (1 to 10) in the low four bits, and in the
// high four a sum of its upper-case bytes, so that most names of the same length but
// other bytes are passed over at their tag.
constexpr std::uint8_t kTagLengthBits = 0x0F;
static_assert(kScriptNameSize <= kTagLengthBits, "a name's length fits its tag");

std::uint8_t tagOf(const ScriptName& name) {
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < name.length; ++i) sum += upperCaseOf(name.bytes[i]);
  return static_cast<std::uint8_t>((sum << 4) | name.length);
}

// Writes the field's comment when it gets one; else counts its keys as queued and gives the
// keys of its type, for its keyboard line.
const TypeKeys* typeKeysUnlessCommented(frame::ScriptWriter& output, const frame::FieldDescriptor& descriptor,
                                        const ScriptName& name, FieldScript& script, bool wide) {
  const std::uint32_t place = script.fields;
  KeyCount& keys = script.keys;
  // Once one field has found no room, every later field is left out too: one typed
  // after the gap would be built, but in another field's place.
  if (keys.full) {
    writeFullBufferLine(output, name, place);
    return nullptr;
  }
  const std::uint8_t type = descriptor.bytes[frame::kFieldTypeOffset];
  const TypeKeys* typeKeys = typeKeysOf(type);
  if (typeKeys == nullptr) {
    writeUnknownTypeLine(output, name, place, type);
    return nullptr;
  }
  if (writeRefusedFieldLine(output, name, place, *typeKeys, descriptor, wide)) return nullptr;
  if (writeRefusedNameLine(output, name, place, *script.names)) return nullptr;
  const std::uint32_t lineKeys = keysOfLine(name, *typeKeys, descriptor);
  if (keys.queued + lineKeys + kClosingKeys > keys.typeahead) {
    keys.full = true;
    writeFullBufferLine(output, name, place);
    return nullptr;
  }
  keys.queued += lineKeys;
  return typeKeys;
}

// The walk's action: the script's output, what its lines have done so far, and what it
// knows of the table's reading of character widths (frame::readsWide).
struct FieldLines {
  frame::ScriptWriter* output;
  FieldScript script;
  frame::ByteReader* input;
  frame::DbfHeader header;
  frame::FieldWidths widths;  // the descriptors walked so far, or all of them once the reading is known
  std::uint64_t walked = 0;
  bool readingKnown = false;
  bool wide = false;  // the reading, once known; until then every field reads the same both ways
};

// Only a character field with a decimal byte needs the table's reading, and the reading
// needs the widths of every field. The lines stream, one per descriptor as it comes, so
// the first such field has the rest of the descriptors summed ahead of it, once, and the
// reader put back after it; every other table is read in one pass, as ever.
void writeLineForDescriptor(void* context, const frame::FieldDescriptor& descriptor) {
  FieldLines& lines = *static_cast<FieldLines*>(context);
  ++lines.walked;
  if (!lines.readingKnown) {
    frame::appendField(lines.widths, descriptor);
    if (frame::widthDependsOnReading(descriptor)) {
      frame::addFieldsAhead(*lines.input, lines.walked, lines.widths);
      lines.readingKnown = true;
      lines.wide = frame::readsWide(lines.widths, lines.header);
    }
  }
  writeFieldLine(*lines.output, descriptor, lines.script, lines.wide);
}

}  // namespace

// A name dBASE IV cannot take whole as the one file name of create at its dot prompt:
// a control byte, blank or DEL (a blank ends the name, CR and LF the line), & (a
// macro; && a comment), ; (the line goes on in the next), a quote, a parenthesis (a
// name in parentheses is an expression, whose value is the name created), the
// wildcards, DOS's redirections and the other bytes DOS refuses in a file name.
bool typeableTableName(std::string_view baseName) {
  constexpr std::string_view kRefused = "&;\"'()*?<>|+,=[]";
  for (const char c : baseName) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte <= kLastSkippedNameByte || byte == frame::kDelete) return false;
    // A loop rather than find, which would call memchr: the DOS build links no C library.
    for (const char refused : kRefused) {
      if (c == refused) return false;
    }
  }
  return true;
}

// The script is this one comment: a create of another name, or of none, would build
// a table the user did not ask for, or run what follows the name as a command.
void writeUntypeableNameLine(frame::ScriptWriter& output, std::string_view baseName) {
  frame::writeText(output, "* the table name ");
  for (const char c : baseName) frame::writeChar(output, frame::shownByte(static_cast<std::uint8_t>(c)));
  frame::writeText(output, " cannot be typed in dBASE IV: rename the table");
  frame::endLine(output);
}

std::string_view textOf(const ScriptName& name) { return {reinterpret_cast<const char*>(name.bytes), name.length}; }

bool typedBefore(const TypedNames& names, const ScriptName& name) {
  const std::uint8_t tag = tagOf(name);
  for (std::uint32_t at = 0; at < names.used; at += 1 + (names.bytes[at] & kTagLengthBits)) {
    if (names.bytes[at] != tag) continue;
    std::uint32_t same = 0;
    while (same < name.length && names.bytes[at + 1 + same] == upperCaseOf(name.bytes[same])) ++same;
    if (same == name.length) return true;
  }
  return false;
}

void keepTypedName(TypedNames& names, const ScriptName& name) {
  // The type-ahead bound leaves room for every name typed; the check keeps the table whole regardless.
  if (names.used + 1 + name.length > kTypedNamesSize) return;
  names.bytes[names.used++] = tagOf(name);
  for (std::uint32_t i = 0; i < name.length; ++i) names.bytes[names.used++] = upperCaseOf(name.bytes[i]);
}

ScriptName scriptFieldName(const frame::FieldDescriptor& descriptor) {
  ScriptName name;
  for (std::uint32_t i = 0; i < kScriptNameSize; ++i) {
    const std::uint8_t byte = descriptor.bytes[frame::kFieldNameOffset + i];
    if (byte > kLastSkippedNameByte) name.bytes[name.length++] = byte;
  }
  return name;
}

std::uint32_t typeaheadSizeFor(const frame::DbfHeader& header) {
  // dBASE drops the keystrokes beyond the type-ahead size without a word, and
  // every keystroke is queued before create reads the first one.
  const std::uint32_t headerLength = frame::headerLengthOf(header);
  const std::uint32_t fields = header.complete && headerLength >= kHeaderLengthWithoutFields
                                   ? (headerLength - kHeaderLengthWithoutFields) / frame::kDescriptorSize
                                   : 0;
  const std::uint32_t keys = kClosingKeys + kMostKeysPerField * fields;
  if (keys <= kDefaultTypeahead) return kDefaultTypeahead;
  return keys < kLargestTypeahead ? keys : kLargestTypeahead;
}

void writeScriptPreamble(frame::ScriptWriter& output, std::uint32_t typeahead) {
  for (const std::string_view line : {"close all", "clear all", "set safety on", "set dbtrap off"}) {
    frame::writeText(output, line);
    frame::endLine(output);
  }
  frame::writeText(output, "set typeahead to ");
  frame::writeNumber(output, static_cast<std::int32_t>(typeahead));
  frame::endLine(output);
  frame::writeText(output, "m=chr(13)");
  frame::endLine(output);
}

void writeFieldLine(frame::ScriptWriter& output, const frame::FieldDescriptor& descriptor, FieldScript& script,
                    bool wide) {
  constexpr std::uint32_t kMostCounted = ~std::uint32_t{0};
  if (script.fields != kMostCounted) ++script.fields;
  const ScriptName name = scriptFieldName(descriptor);
  const TypeKeys* typeKeys = typeKeysUnlessCommented(output, descriptor, name, script, wide);
  if (typeKeys == nullptr) {
    if (script.comments != kMostCounted) ++script.comments;
    return;
  }
  const std::uint8_t type = descriptor.bytes[frame::kFieldTypeOffset];
  keepTypedName(*script.names, name);
  frame::writeText(output, "keyboard ");
  writeNameExpression(output, name);
  frame::writeText(output, "+m+'");
  frame::writeChar(output, type);
  if (typeKeys->width) {
    frame::writeNumber(output, descriptor.bytes[frame::kFieldWidthOffset]);
    frame::writeText(output, kEnter);
  }
  if (typeKeys->decimals) {
    frame::writeNumber(output, descriptor.bytes[frame::kFieldDecimalsOffset]);
    frame::writeText(output, kEnter);
  }
  if (typeKeys->index) frame::writeChar(output, kNoIndex);
  frame::writeChar(output, kApostrophe);
  frame::endLine(output);
}

void writeScriptClosing(frame::ScriptWriter& output, std::string_view baseName) {
  // Ctrl+W saves the design; n declines to input records now.
  frame::writeText(output, "keyboard chr(23)+'n'");
  frame::endLine(output);
  frame::writeText(output, "create ");
  frame::writeText(output, baseName);
  frame::endLine(output);
  frame::writeText(output, "set typeahead to 20");
  frame::endLine(output);
}

frame::LeftOut writeStructureScript(frame::ByteReader& input, frame::ScriptWriter& output, std::string_view baseName) {
  // Nothing of the table is read then: the script cannot create it whatever it holds.
  if (!typeableTableName(baseName)) {
    writeUntypeableNameLine(output, baseName);
    return {.baseNameRefused = true};
  }
  static TypedNames names;  // far too large for the stack
  names.used = 0;
  const frame::DbfHeader header = frame::readDbfHeader(input);
  FieldLines lines{.output = &output,
                   .script = {.keys = KeyCount{typeaheadSizeFor(header)}, .names = &names},
                   .input = &input,
                   .header = header,
                   .widths = {}};
  writeScriptPreamble(output, lines.script.keys.typeahead);
  (void)frame::readFieldDescriptors(input, writeLineForDescriptor, &lines);
  writeScriptClosing(output, baseName);
  return {.comments = lines.script.comments, .parts = lines.script.fields};
}

}  // namespace fldprg
