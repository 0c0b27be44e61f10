// Start-up of NUVN up to the end of group D with an 800-entry directory,
// and the directory load and save on their own.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench_pc.h"
#include "config/config_file.h"
#include "config/config_record.h"
#include "console/dos_services.h"
#include "dialer/dialer.h"
#include "dialer/startup.h"
#include "directory/directory_file.h"
#include "pc/clock.h"
#include "pc/event_loop.h"
#include "pc/output_sink.h"
#include "pc/pc.h"
#include "pc/speaker.h"

namespace {

namespace fs = std::filesystem;

// Runs a function handed to it as a program on the bench PC, since the code timed here works
// through DOS services built from a running program's context. The start-up benchmark runs the
// whole program once per iteration, so entering and leaving it is part of the time. The load and
// save benchmarks run it once and loop inside it, which leaves only the directory work timed.
class BenchProgram : public pc::Program {
  public:
    explicit BenchProgram(std::function<void(nuv::DosServices&)> body) : body_(std::move(body)) {}
    void run(const pc::ProgramContext& context) override {
        // These services end with this call, so the body must not keep a reference to them.
        nuv::DosServices dos(context.machine, {context.dataSegment, 0});
        body_(dos);
    }

  private:
    std::function<void(nuv::DosServices&)> body_;
};

void StartupToEndOfGroupD(benchmark::State& state) {
    nuvbench::BenchPc machine(nuv::MakeUpDefaults(7), 800);
    int entries = 0;
    BenchProgram program([&](nuv::DosServices& dos) {
        nuv::Dialer dialer(nuv::NonResidentProfile(), dos);
        nuv::GroupA(dialer);
        // True from group B or false from group C ends the run before entries is set.
        if (nuv::GroupB(dialer) || !nuv::GroupC(dialer)) return;
        nuv::GroupD(dialer);
        entries = dialer.table.entryCount();
    });
    for (auto _ : state) {
        machine.run(program);
        benchmark::DoNotOptimize(entries);
    }
    // entries starts at 0 and is set only after group D, so runs that all stop early fail here
    // instead of passing as fast ones.
    if (entries != 800) state.SkipWithError("the directory did not load");
}
BENCHMARK(StartupToEndOfGroupD)->Unit(benchmark::kMicrosecond);

void LoadDirectory800(benchmark::State& state) {
    nuvbench::BenchPc machine(nuv::MakeUpDefaults(7), 800);
    BenchProgram program([&](nuv::DosServices& dos) {
        nuv::DirectoryTable table(nuv::kNonResidentSlots);
        table.DirPath = "C:\\NUV\\NUV.DIR";
        for (auto _ : state) {
            // One table serves all iterations; emptying it counts in the load time.
            table.clear();
            nuv::LoadDirectory(dos, table);
            benchmark::DoNotOptimize(table.LastSlot);
        }
    });
    machine.run(program);
}
BENCHMARK(LoadDirectory800)->Unit(benchmark::kMicrosecond);

void SaveDirectory800(benchmark::State& state) {
    nuvbench::BenchPc machine(nuv::MakeUpDefaults(7), 800);
    BenchProgram program([&](nuv::DosServices& dos) {
        nuv::DirectoryTable table(nuv::kNonResidentSlots);
        table.DirPath = "C:\\NUV\\NUV.DIR";
        // Loading before the loop keeps its cost out of the save time.
        nuv::LoadDirectory(dos, table);
        for (auto _ : state) {
            if (!nuv::SaveDirectory(dos, table)) state.SkipWithError("save failed");
        }
    });
    machine.run(program);
}
BENCHMARK(SaveDirectory800)->Unit(benchmark::kMicrosecond);

}  // namespace
