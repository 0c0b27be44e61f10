// Start-up of NUVN up to the end of group D with an 800-entry directory,
// and the directory load and save on their own.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "config/config_file.h"
#include "config/config_record.h"
#include "console/dos_services.h"
#include "dialer/dialer.h"
#include "dialer/startup.h"
#include "directory/directory_file.h"
#include "pc/backends/output.h"
#include "pc/backends/speaker.h"
#include "pc/clock.h"
#include "pc/event_loop.h"
#include "pc/pc.h"

namespace {

namespace fs = std::filesystem;

class BenchProgram : public pc::Program {
  public:
    explicit BenchProgram(std::function<void(nuv::DosServices&)> body) : body_(std::move(body)) {}
    void run(const pc::ProgramContext& context) override {
        nuv::DosServices dos(context.machine, {context.dataSegment, 0});
        body_(dos);
    }

  private:
    std::function<void(nuv::DosServices&)> body_;
};

// A PC on a virtual clock whose drive C: is a fresh temporary directory
// holding C:\NUV\NUV.CNF and C:\NUV\NUV.DIR with 800 entries.
class BenchPc {
  public:
    BenchPc() {
        std::string pattern = (fs::temp_directory_path() / "nuv-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        fs::create_directories(root_ + "/NUV");
        nuv::ConfigRecord record = nuv::EncodeRecord(nuv::MakeUpDefaults(7));
        std::ofstream(root_ + "/NUV/NUV.CNF", std::ios::binary)
            .write(reinterpret_cast<const char*>(record.data()), record.size());
        std::ofstream directory(root_ + "/NUV/NUV.DIR", std::ios::binary);
        for (int i = 0; i < 800; ++i) {
            std::string entry = "E" + std::to_string(i) + "    Person Number " + std::to_string(i);
            entry.resize(60, ' ');
            entry += "  555-0100-" + std::to_string(1000 + i);
            entry.resize(nuv::kEntryWidth, ' ');
            directory << entry << "\r\n";
        }
        directory.close();
        pc::PcConfig config;
        config.dos.fileSystemRoot = root_;
        config.dos.currentDirectory = "\\";
        pc_ = std::make_unique<pc::Pc>(pc::MachineBackends{clock_, events_, speaker_, output_},
                                       config);
    }
    ~BenchPc() {
        pc_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void run(pc::Program& program, const std::string& tail = {}) {
        pc_->exec(program, "C:\\NUV\\NUVN.EXE", tail);
    }

  private:
    std::string root_;
    pc::VirtualClock clock_;
    pc::VirtualEventLoop events_{clock_};
    pc::SilentSpeaker speaker_;
    pc::CapturedOutput output_;
    std::unique_ptr<pc::Pc> pc_;
};

void StartupToEndOfGroupD(benchmark::State& state) {
    BenchPc machine;
    int entries = 0;
    BenchProgram program([&](nuv::DosServices& dos) {
        nuv::Dialer dialer(nuv::NonResidentProfile(), dos);
        nuv::GroupA(dialer);
        if (nuv::GroupB(dialer) || !nuv::GroupC(dialer)) return;
        nuv::GroupD(dialer);
        entries = dialer.table.entryCount();
    });
    for (auto _ : state) {
        machine.run(program);
        benchmark::DoNotOptimize(entries);
    }
    if (entries != 800) state.SkipWithError("the directory did not load");
}
BENCHMARK(StartupToEndOfGroupD)->Unit(benchmark::kMicrosecond);

void LoadDirectory800(benchmark::State& state) {
    BenchPc machine;
    BenchProgram program([&](nuv::DosServices& dos) {
        nuv::DirectoryTable table(nuv::kNonResidentSlots);
        table.DirPath = "C:\\NUV\\NUV.DIR";
        for (auto _ : state) {
            table.clear();
            nuv::LoadDirectory(dos, table);
            benchmark::DoNotOptimize(table.LastSlot);
        }
    });
    machine.run(program);
}
BENCHMARK(LoadDirectory800)->Unit(benchmark::kMicrosecond);

void SaveDirectory800(benchmark::State& state) {
    BenchPc machine;
    BenchProgram program([&](nuv::DosServices& dos) {
        nuv::DirectoryTable table(nuv::kNonResidentSlots);
        table.DirPath = "C:\\NUV\\NUV.DIR";
        nuv::LoadDirectory(dos, table);
        for (auto _ : state) {
            if (!nuv::SaveDirectory(dos, table)) state.SkipWithError("save failed");
        }
    });
    machine.run(program);
}
BENCHMARK(SaveDirectory800)->Unit(benchmark::kMicrosecond);

}  // namespace
