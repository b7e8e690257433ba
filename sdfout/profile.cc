// The frame's profile of sdfout: its banner, file names and close order, shared by
// the program and its fuzz harness.
#include "sdf_export.h"

namespace sdfout {

const frame::FrameProfile kProfile = {
    .bannerLine2 = "This module translates .DBF data into ASCII text file     dbfile.ASC",
    .bannerLine3 = "                                                      " FRAME_BANNER_NOTICE,
    .bannerLine4 = "SYNTAX:  C>sdfout filename ",
    .inputExtension = ".dbf",
    .notFoundColumn = 5,
    .notFoundSuffix = ".dbf not found",
    .outputExtension = ".asc",
    .completionText = "A DBF compatible text file of type sdf has been written to ",
    .completionExtension = ".ASC",
    .endOrder = frame::EndOrder::closeInputCloseOutput,
};

}  // namespace sdfout
