// sdfout: exports the records of NAME.dbf as NAME.asc, fixed-width SDF text.
#include "converter_frame.h"
#include "sdf_export.h"

int main(int argc, char** argv) { frame::runConverter(sdfout::kProfile, sdfout::writeSdfText, argc, argv); }
