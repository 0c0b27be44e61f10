#include "programs/common/nuvc_program.h"

#include <string>

#include "config/config_file.h"
#include "console/screen.h"
#include "programs/common/program_data.h"

namespace nuv {

void NuvcProgram::run(const pc::ProgramContext& context) {
    DosServices dos(context.machine, TransferAreaOf(context));
    Screen screen(context.machine);
    int displayType = screen.DetectDisplay();

    std::string configPath = ProgramDirectory(dos) + kConfigFileName;
    ConfigLoadOptions options;
    options.dialer = false;
    Settings settings;
    if (!LoadConfig(dos, configPath, options, settings)) settings = MakeUpDefaults(displayType);

    dos.writeStandardOutput(std::string(kSetupFormNotAvailable) + "\r\n");
}

}  // namespace nuv
