/*
 * Hands NUVC to the host runner and returns its exit code.
 */
#include "programs/common/host_main.h"
#include "programs/common/nuvc_program.h"

int main(int argc, char** argv) {
    nuv::NuvcProgram program;
    return nuv::RunOnHost(program, "NUVC.EXE", argc, argv);
}
