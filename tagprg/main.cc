// tagprg: turns the tags of NAME.mdx into NAME.idx, a dBASE program that re-creates them.
#include "converter_frame.h"
#include "index_script.h"

int main(int argc, char** argv) { frame::runConverter(tagprg::kProfile, tagprg::writeIndexScript, argc, argv); }
