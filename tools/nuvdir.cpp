// nuvdir: brings contacts from vCard, CSV and abook files into NUV's
// directory files and back out, checks and sorts them. A host tool: it
// reads and writes .DIR files through the same entry and line rules as the
// programs, without running a machine.

#include <iostream>
#include <string>
#include <vector>

#include "nuvdir/nuvdir_cli.h"
#include "programs/common/program_home.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The directory file by default is the one the programs use: NUV.DIR in
    // their program directory, found by the same rule.
    std::string home = pc::chooseProgramHome(pc::programHomeInputs(argv[0])).directory;
    return nuvdir::RunNuvdir(arguments, home, std::cout, std::cerr);
}
