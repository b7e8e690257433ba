// tagprg: turns the tags of NAME.mdx into NAME.idx, a dBASE program that re-creates them.
#include "converter_frame.h"
#include "index_script.h"

namespace {

const frame::FrameProfile kProfile = {
    .bannerLine2 = "This module translates the .MDX TAGS definition to a .PRG compatible",
    .bannerLine3 = "text file named filename.IDX                          " FRAME_BANNER_NOTICE,
    .bannerLine4 = "SYNTAX:  C>tagprg filename ",
    .inputExtension = ".mdx",
    .notFoundColumn = 5,
    .notFoundSuffix = ".mdx not found",
    .outputExtension = ".idx",
    .completionText = "A dBASE Program file (type .PRG) has been written to ",
    .completionExtension = ".idx",
    .endOrder = frame::EndOrder::flushOutputCloseOutput,
};

}  // namespace

int main(int argc, char** argv) { frame::runConverter(kProfile, tagprg::writeIndexScript, argc, argv); }
