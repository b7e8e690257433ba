// fldprg: writes NAME.dbs, a dBASE program that re-creates the structure of NAME.dbf.
#include "converter_frame.h"
#include "structure_script.h"

int main(int argc, char** argv) { frame::runConverter(fldprg::kProfile, fldprg::writeStructureScript, argc, argv); }
