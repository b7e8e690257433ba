// The frame's profile of tagprg: its banner, file names and close order, shared by
// the program and its fuzz harness.
#include "index_script.h"

namespace tagprg {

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
    .partsLeftOut = "tags",
    .leftOutLine = frame::writeLeftOutLine,
};

}  // namespace tagprg
