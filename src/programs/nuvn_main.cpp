#include "programs/common/host_main.h"
#include "programs/common/nuvn_program.h"

int main(int argc, char** argv) {
    nuv::NuvnProgram program;
    return nuv::RunOnHost(program, "NUVN.EXE", argc, argv);
}
