// ConverterFrame: the run every program shares, from the banner to the
// completion line, around the program's converter body.
#pragma once

#include <cstdint>
#include <string_view>

#include "block_file.h"
#include "byte_reader.h"
#include "script_writer.h"

// The notice that ends the third banner line in every program: 14 columns.
#define FRAME_BANNER_NOTICE "Free software."

namespace frame {

// How a program closes its files after the body returns.
enum class EndOrder {
  flushOutputCloseOutput,               // the body has closed the input itself
  flushOutputCloseInputCloseOutput,
  closeInputCloseOutput,
};

// What a body left out of its output, for the line after the completion line: of the
// `parts` of the input it met (fields, tags), the `comments` it wrote as comment lines
// in their place; or, when `baseNameRefused`, the whole output as one comment on the
// base name, with nothing of the input read.
struct LeftOut {
  std::uint32_t comments = 0;
  std::uint32_t parts = 0;
  bool baseNameRefused = false;
};

struct FrameProfile;

// Writes the line on what a body left out, after the completion line.
using LeftOutLine = void (*)(const FrameProfile& profile, std::string_view baseName, const LeftOut& leftOut);

// The texts and names by which the three programs differ.
struct FrameProfile {
  std::string_view bannerLine2;
  std::string_view bannerLine3;
  std::string_view bannerLine4;
  std::string_view inputExtension;
  int notFoundColumn;
  std::string_view notFoundSuffix;
  std::string_view outputExtension;
  std::string_view completionText;
  std::string_view completionExtension;
  EndOrder endOrder;
  // The parts of an input that a body may write as comments ("fields", "tags"), for the
  // line after the completion line; empty for a program that leaves nothing out.
  std::string_view partsLeftOut = {};
  // That line, up to the base name, when the whole output is the one comment that the
  // base name cannot be taken; empty for a program that takes every name.
  std::string_view baseNameRefused = {};
  // writeLeftOutLine for a program whose body may leave something out; null for one whose
  // body never does, which then carries none of that line's code (the DOS programs' room).
  LeftOutLine leftOutLine = nullptr;
};

// The line after the completion line when the body left something out: "K of N ",
// `partsLeftOut`, " are left out: see the comments in " and the output's name as the
// completion line has it ("is" for one), or `baseNameRefused` and that name.
void writeLeftOutLine(const FrameProfile& profile, std::string_view baseName, const LeftOut& leftOut);

using ByteBody = LeftOut (*)(ByteReader& input, ScriptWriter& output, std::string_view baseName);
using BlockBody = LeftOut (*)(BlockFile& input, ScriptWriter& output);

// A converter body, over the input kind of its program: a ByteReader, or a
// BlockFile that the body closes itself.
struct ConverterBody {
  ConverterBody(ByteBody body) : bytes(body) {}
  ConverterBody(BlockBody body) : blocks(body) {}
  ByteBody bytes = nullptr;
  BlockBody blocks = nullptr;
};

// Opens `inputName` as the body's input, creates `outputName`, runs the body once
// and closes the files in the profile's order; no console and no exit. Returns
// 0, with what the body left out in `leftOut` when it is given, or the failure
// number of the opening of the input, when nothing is created. Every later
// failure stops the program.
int convertFiles(const FrameProfile& profile, ConverterBody body, const char* inputName, const char* outputName,
                 std::string_view baseName, LeftOut* leftOut = nullptr);

// Runs the whole program, from the banner to the completion line and the word on what was
// left out, and ends it with its exit status.
[[noreturn]] void runConverter(const FrameProfile& profile, ConverterBody body, int argc, char** argv);

}  // namespace frame
