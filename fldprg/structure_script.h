// The converter body of fldprg: a table's structure as a dBASE program that
// queues, field by field, the keystrokes of dBASE's table-design screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "byte_reader.h"
#include "converter_frame.h"
#include "dbf_table.h"
#include "script_writer.h"

namespace fldprg {

// The frame's texts, file extensions and close order for fldprg.
extern const frame::FrameProfile kProfile;

// Name bytes that can reach the script: descriptor offsets 0-9; offset 10 never does.
inline constexpr std::uint32_t kScriptNameSize = frame::kFieldNameSize - 1;

// A field's name as the script types it: 0 to 10 bytes, none of them 0x00 to 0x20.
struct ScriptName {
  std::uint8_t bytes[kScriptNameSize];
  std::uint32_t length = 0;
};

// The name's bytes as text.
std::string_view textOf(const ScriptName& name);

// The descriptor's script name: the bytes at offsets 0-9 above 0x20, in order.
ScriptName scriptFieldName(const frame::FieldDescriptor& descriptor);

// The type-ahead size the script sets before its first keystroke.
inline constexpr std::uint32_t kDefaultTypeahead = 2000;
// The largest type-ahead size dBASE takes.
inline constexpr std::uint32_t kLargestTypeahead = 32000;
// Ctrl+W and n, which the closing line queues after every field's keys.
inline constexpr std::uint32_t kClosingKeys = 2;

// The type-ahead size for the table of `header`: room for every keystroke of
// the fields its header length leaves room for, and never below 2000.
std::uint32_t typeaheadSizeFor(const frame::DbfHeader& header);

// Writes the six lines that ready dBASE for the keystrokes, with a type-ahead of `typeahead`.
void writeScriptPreamble(frame::ScriptWriter& output, std::uint32_t typeahead);

// The keystrokes the script has queued so far against the type-ahead size it set.
// dBASE drops every keystroke past that size, and the design screen would then
// take the next field's keystrokes in the wrong columns.
struct KeyCount {
  std::uint32_t typeahead = kDefaultTypeahead;
  std::uint32_t queued = 0;
  bool full = false;  // a field found no room: no later field is typed
};

// The names of the fields typed so far, in upper case, since the design screen takes
// no name twice (it compares them in upper case). Each name stands as one tag byte,
// its length and a few bits of its bytes, and then its bytes. The type-ahead size
// bounds them: a typed field queues its name, Enter and its type letter at least,
// two keys more than the name's bytes, so the names take the most room when each
// has kScriptNameSize bytes, its tag and bytes then kScriptNameSize + 1 of every
// kScriptNameSize + 2 keys that the size leaves the fields.
inline constexpr std::uint32_t kMostFieldKeys = kLargestTypeahead - kClosingKeys;
inline constexpr std::uint32_t kTypedNamesSize = kMostFieldKeys - kMostFieldKeys / (kScriptNameSize + 2);
struct TypedNames {
  std::uint8_t bytes[kTypedNamesSize];
  std::uint32_t used = 0;
};

// Whether `name`, in upper case, is among the `names` typed so far.
bool typedBefore(const TypedNames& names, const ScriptName& name);

// Keeps `name`, typed now, among the `names`, where the type-ahead size leaves it room (above).
void keepTypedName(TypedNames& names, const ScriptName& name);

// What the field lines of one script have done so far: the keys they queued, the
// names they typed (a table too large for the stack, kept by the caller), and how
// many descriptors they met and wrote as comments. The counts stop at their largest
// value, which no table's header could describe.
struct FieldScript {
  KeyCount keys;
  TypedNames* names;
  std::uint32_t fields = 0;    // descriptors met, this one included: its place from 1
  std::uint32_t comments = 0;  // of them, the ones written as comments
};

// Writes the descriptor's keyboard line, adding its keys and its name to `script`;
// or a comment line in its place for a field the design screen would refuse (a type
// it lacks, a width or decimal count outside dBASE IV's limits, no name, a name
// typed before) or one the type-ahead buffer has no room for. `wide` is the table's
// reading of character widths (frame::readsWide).
void writeFieldLine(frame::ScriptWriter& output, const frame::FieldDescriptor& descriptor, FieldScript& script,
                    bool wide);

// Writes the three lines that end the design screen and create the table `baseName`.
void writeScriptClosing(frame::ScriptWriter& output, std::string_view baseName);

// Whether `baseName` can be typed whole as the one file name of create at dBASE IV's
// dot prompt: none of its bytes a control byte, blank, DEL or one of & ; " ' ( ) * ? < > | + , = [ ].
bool typeableTableName(std::string_view baseName);

// The whole script for a table whose name cannot be typed: one comment line that
// shows the name with each control byte and DEL as ?.
void writeUntypeableNameLine(frame::ScriptWriter& output, std::string_view baseName);

// Writes the whole script for the table at the reader's first byte, and returns how
// many of its fields got a comment; for a name that cannot be typed, that one comment
// line, with nothing of the table read.
frame::LeftOut writeStructureScript(frame::ByteReader& input, frame::ScriptWriter& output, std::string_view baseName);

}  // namespace fldprg
