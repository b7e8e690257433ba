// The converter body of tagprg: NAME.idx, a dBASE program that re-creates
// every tag of NAME.mdx, rebuilds them, and can delete them again.
#pragma once

#include "block_file.h"
#include "converter_frame.h"
#include "script_writer.h"
#include "tag_directory.h"

namespace tagprg {

// The frame's texts, file extensions and close order for tagprg.
extern const frame::FrameProfile kProfile;

// Reads the tags tag by tag, writing and flushing each one's line, closes the index, then writes
// the closing lines; returns how many of the tags got a comment in place of their line.
frame::LeftOut writeIndexScript(frame::BlockFile& input, frame::ScriptWriter& output);

// Whether dBASE reads the index line of a completed tag as written: no & in its name,
// key or FOR expression, and none of them ending in ; (trailing blanks and tabs aside). Any
// other tag gets a comment line in place of its index line, and no place in del_tags.
bool takenAsWritten(const TagEntry& entry);

// Writes the "index on " line of one completed tag.
void writeIndexLine(frame::ScriptWriter& output, const TagEntry& entry);

// Writes the lines after the tags: "reindex" and the del_tags procedure, which deletes the tags written.
void writeIndexClosing(frame::ScriptWriter& output, const TagList& list);

}  // namespace tagprg
