#include "programs/common/host_main.h"
#include "programs/common/nuvr_program.h"

int main(int argc, char** argv) {
    nuv::NuvrProgram program;
    return nuv::RunOnHost(program, "NUVR.EXE", argc, argv);
}
