// The shared run: banner, base name, input and output, the body, the close
// order and the completion line. Only the opening of the input is reported in
// words; every later failure stops inside the file services.
#include "converter_frame.h"

#include "base_name.h"
#include "console.h"
#include "host.h"

namespace frame {

const std::string_view kCreditLine = "dBASE IV Converter Suite: tagprg, fldprg and sdfout - dbconv project";

namespace {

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

[[noreturn]] void finish(const FrameProfile& profile, std::string_view baseName) {
  moveCursor(1, kReportRow);
  writeLine(profile.completionText, baseName, profile.completionExtension);
  hostExit(0);
}

// The run around a body: `convert` calls the body and closes the files in the program's order.
template <typename Input, typename Convert>
[[noreturn]] void runAround(const FrameProfile& profile, int argc, char** argv, Convert convert) {
  const std::string_view baseName = startUp(profile, argc, argv);
  const FileName inputName = fileNameOf(baseName, profile.inputExtension);
  static Input input;
  if (!inputName.fits || open(input, inputName.text) != 0) reportNotFound(profile, baseName);
  static ScriptWriter output;
  create(output, fileNameOf(baseName, profile.outputExtension).text);
  convert(input, output, baseName);
  finish(profile, baseName);
}

}  // namespace

void runConverter(const FrameProfile& profile, ByteBody body, int argc, char** argv) {
  runAround<ByteReader>(profile, argc, argv, [&](ByteReader& input, ScriptWriter& output, std::string_view baseName) {
    body(input, output, baseName);
    if (profile.endOrder == EndOrder::flushOutputCloseInputCloseOutput) flush(output);
    close(input);
    close(output);
  });
}

void runConverter(const FrameProfile& profile, BlockBody body, int argc, char** argv) {
  // The body has closed the index itself once it read the last tag.
  runAround<BlockFile>(profile, argc, argv, [&](BlockFile& input, ScriptWriter& output, std::string_view) {
    body(input, output);
    flush(output);
    close(output);
  });
}

}  // namespace frame
