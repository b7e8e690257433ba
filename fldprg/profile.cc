// The frame's profile of fldprg: its banner, file names and close order, shared by
// the program and its fuzz harness.
#include "structure_script.h"

namespace fldprg {

const frame::FrameProfile kProfile = {
    .bannerLine2 = "This module translates the .DBF file Structure to a .PRG compatible",
    .bannerLine3 = "text file named filename.dbS                         " FRAME_BANNER_NOTICE,
    .bannerLine4 = "SYNTAX:  C>fldprg filename ",
    .inputExtension = ".dbf",
    .notFoundColumn = 1,
    .notFoundSuffix = ".dbf not found",
    .outputExtension = ".dbs",
    .completionText = "A dBASE Program file (type .PRG) has been written to ",
    .completionExtension = ".DBS",
    .endOrder = frame::EndOrder::flushOutputCloseInputCloseOutput,
    .partsLeftOut = "fields",
    .baseNameRefused = "The table name cannot be typed in dBASE IV: see ",
    .leftOutLine = frame::writeLeftOutLine,
};

}  // namespace fldprg
