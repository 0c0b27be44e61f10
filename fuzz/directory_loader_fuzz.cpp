// The directory file loader on any bytes. One PC is booted and one program
// loaded; inside it libFuzzer's driver runs, and each input is written to
// the directory file and loaded through DOS as the dialers load it. The
// table must hold a defined range of entries, each its 74 characters; a
// file longer than the table loads its first entries and is not saved over.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/dos_services.h"
#include "directory/directory_file.h"
#include "entries/directory_table.h"
#include "host/posix_file_system.h"
#include "pc/pc.h"
#include "programs/common/program_data.h"
#include "virtual/captured_output.h"
#include "virtual/recording_speaker.h"
#include "virtual/virtual_clock.h"
#include "virtual/virtual_event_loop.h"

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv,
                                   int (*callback)(const uint8_t* data, size_t size));

namespace {

std::string root;
std::string hostFile;
nuv::DosServices* services = nullptr;

void removeRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

int loadOne(const uint8_t* data, size_t size) {
    std::ofstream(hostFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    nuv::DirectoryTable table(nuv::kResidentSlots);
    table.DirPath = "C:\\PHONES.DIR";
    nuv::LoadDirectory(*services, table);
    // A file it could read is refused for saving only when it goes on past
    // the table's last slot; a save then leaves it as it is.
    if (table.LoadFailed) {
        if (nuv::CountFileLines(*services, table.DirPath, table.capacity() + 1) <= table.capacity())
            std::abort();
        table.DirectoryChanged = 1;
        if (nuv::SaveDirectory(*services, table)) std::abort();
        std::ifstream back(hostFile, std::ios::binary);
        std::string kept((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>());
        if (kept != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    }
    if (table.LastSlot < 6 || table.LastSlot > table.maxLastSlot()) std::abort();
    for (int s = 0; s < table.slotCount(); ++s) {
        if (table.slot(s).size() != static_cast<size_t>(nuv::kEntryWidth)) std::abort();
    }
    return 0;
}

class FuzzProgram : public pc::Program {
  public:
    FuzzProgram(int* argc, char*** argv) : argc_(argc), argv_(argv) {}
    void run(const pc::ProgramContext& context) override {
        nuv::DosServices dos(context.machine, nuv::TransferAreaOf(context));
        services = &dos;
        std::exit(LLVMFuzzerRunDriver(argc_, argv_, loadOne));
    }

  private:
    int* argc_;
    char*** argv_;
};

}  // namespace

int main(int argc, char** argv) {
    root = std::filesystem::temp_directory_path() /
           ("nuv-fuzz-directory-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    // libFuzzer's driver ends the process from inside the program.
    std::atexit(removeRoot);
    hostFile = root + "/PHONES.DIR";
    pc::VirtualClock clock;
    pc::VirtualEventLoop events{clock};
    pc::RecordingSpeaker speaker;
    pc::CapturedOutput output;
    pc::PosixFileSystem files;
    pc::PcConfig config;
    config.dos.fileSystemRoot = root;
    config.dos.currentDirectory = "\\";
    pc::Pc machine({clock, events, speaker, output}, files, config);
    FuzzProgram program(&argc, &argv);
    machine.exec(program, "C:\\FUZZ.EXE", "");
    return 0;
}
