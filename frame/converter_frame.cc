// The shared run: banner, base name, input and output, the body, the close
// order, the completion line and the word on what the body left out. Only the
// opening of the input is reported in words; every later failure stops inside
// the file services.
#include "converter_frame.h"

#include "base_name.h"
#include "console.h"
#include "format.h"
#include "host.h"

namespace frame {
namespace {

// The suite's credit line, the first banner line of every program: 68 columns.
constexpr std::string_view kCreditLine = "dBASE IV Converter Suite: tagprg, fldprg and sdfout - dbconv project";

constexpr int kBannerRow = 5;
constexpr int kReportRow = 10;

// A file name: the base name and an extension, whole or not at all.
struct FileName {
  char text[kFileNameCapacity];
  bool fits = false;
};

FileName fileNameOf(std::string_view baseName, std::string_view extension) {
  FileName name;
  name.text[0] = '\0';
  const std::size_t length = baseName.size() + extension.size();
  if (length >= sizeof name.text || length > hostLongestName()) return name;
  std::size_t at = 0;
  for (const char c : baseName) name.text[at++] = c;
  for (const char c : extension) name.text[at++] = c;
  name.text[at] = '\0';
  name.fits = true;
  return name;
}

// Start-up up to the opening of the input; returns the base name, or ends the program.
std::string_view startUp(const FrameProfile& profile, int argc, char** argv) {
  hostPrepareProcess();
  prepareConsole();
  clearScreen();
  moveCursor(1, kBannerRow);
  writeLine(kCreditLine);
  writeLine(profile.bannerLine2);
  writeLine(profile.bannerLine3);
  writeLine(profile.bannerLine4);
  const std::string_view baseName = baseNameOf(argc, argv);
  if (baseName.empty()) hostExit(0);
  return baseName;
}

[[noreturn]] void reportNotFound(const FrameProfile& profile, std::string_view baseName) {
  moveCursor(profile.notFoundColumn, kReportRow);
  writeLine(baseName, profile.notFoundSuffix);
  hostExit(0);
}

// The completion line, then, where the body left something out, a line that says so and
// where to read why. The two are one report: a break waits for the second.
[[noreturn]] void finish(const FrameProfile& profile, std::string_view baseName, const LeftOut& leftOut) {
  moveCursor(1, kReportRow);
  const LinePieces completion = {profile.completionText, baseName, profile.completionExtension};
  if (profile.leftOutLine == nullptr || (!leftOut.baseNameRefused && leftOut.comments == 0)) {
    writeLine(completion);
    hostExit(0);
  }
  writeLeadingLine(completion);
  profile.leftOutLine(profile, baseName, leftOut);
  hostExit(0);
}

}  // namespace

int convertFiles(const FrameProfile& profile, ConverterBody body, const char* inputName, const char* outputName,
                 std::string_view baseName, LeftOut* leftOut) {
  // The files of the run live outside the stack, as DOS programs kept them.
  static ByteReader reader;
  static BlockFile index;
  static ScriptWriter output;
  const int failure = body.blocks != nullptr ? open(index, inputName) : open(reader, inputName);
  if (failure != 0) return failure;
  create(output, outputName);
  const LeftOut left = body.blocks != nullptr ? body.blocks(index, output) : body.bytes(reader, output, baseName);
  switch (profile.endOrder) {
    case EndOrder::flushOutputCloseOutput:  // the body has closed the index itself once it read the last tag
      flush(output);
      break;
    case EndOrder::flushOutputCloseInputCloseOutput:
      flush(output);
      close(reader);
      break;
    case EndOrder::closeInputCloseOutput:
      close(reader);
      break;
  }
  close(output);
  if (leftOut != nullptr) *leftOut = left;
  return 0;
}

void writeLeftOutLine(const FrameProfile& profile, std::string_view baseName, const LeftOut& leftOut) {
  if (leftOut.baseNameRefused) {
    writeLine(profile.baseNameRefused, baseName, profile.completionExtension);
    return;
  }
  const DecimalText comments = decimalOf(leftOut.comments);
  const DecimalText parts = decimalOf(leftOut.parts);
  writeLine({comments.text(), " of ", parts.text(), " ", profile.partsLeftOut, leftOut.comments == 1 ? " is" : " are",
             " left out: see the comments in ", baseName, profile.completionExtension});
}

void runConverter(const FrameProfile& profile, ConverterBody body, int argc, char** argv) {
  const std::string_view baseName = startUp(profile, argc, argv);
  const FileName inputName = fileNameOf(baseName, profile.inputExtension);
  const FileName outputName = fileNameOf(baseName, profile.outputExtension);
  LeftOut leftOut;
  // A name the host cannot take whole is no file of it: the input is not found.
  if (!inputName.fits || !outputName.fits ||
      convertFiles(profile, body, inputName.text, outputName.text, baseName, &leftOut) != 0) {
    reportNotFound(profile, baseName);
  }
  finish(profile, baseName, leftOut);
}

}  // namespace frame
