// sdfout: exports the records of NAME.dbf as NAME.asc, fixed-width SDF text.
#include "converter_frame.h"
#include "sdf_export.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) { frame::runConverter(kProfile, sdfout::writeSdfText, argc, argv); }
