// Keys per second the browse loop of NUVN takes on an 800-entry directory
// with Down held from the first entry to the last, on the virtual machine:
// each key is read, the window copied into KeySave and seven rows redrawn.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_pc.h"
#include "config/config_record.h"
#include "config/settings.h"
#include "dialer/dialer.h"
#include "dialer/startup.h"
#include "dialer/window.h"
#include "pc/clock.h"
#include "pc/event_loop.h"
#include "pc/output_sink.h"
#include "pc/pc.h"
#include "pc/speaker.h"
#include "programs/common/program_data.h"
#include "virtual/scripted_keyboard.h"
#include "virtual/virtual_event_loop.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kEntries = 800;
constexpr int kDownKeys = kEntries - 1;

// NUVN's window; the clock on the host starts when the stay begins, just
// before the loop reads its first key.
class TimedWindowProgram : public pc::Program {
  public:
    void run(const pc::ProgramContext& context) override {
        nuv::DosServices dos(context.machine, nuv::TransferAreaOf(context));
        nuv::Dialer dialer(nuv::NonResidentProfile(), dos);
        dialer.window.codeSegment = context.codeSegment;
        dialer.window.modem.InitModem = [this](nuv::Dialer&) { loopStart = Clock::now(); };
        nuv::GroupA(dialer);
        nuv::GroupC(dialer);
        try {
            nuv::RunNonResidentWindow(dialer);
        } catch (const pc::InputExhausted&) {
            loopEnd = Clock::now();
            lastEntry = dialer.table.CurrentEntry;
            throw;
        }
    }
    Clock::time_point loopStart, loopEnd;
    int lastEntry = 0;
};

void BM_BrowseDownHeld(benchmark::State& state) {
    nuv::Settings settings;
    nuv::ApplyColorSet(settings, nuv::kColorSet);
    settings.SysTime = -1;
    settings.ToneFreq = 200;
    settings.DirFile = "NUV.DIR";
    settings.LogType = "Both";
    nuvbench::BenchPc pc(settings, kEntries);
    int lastEntry = 0;
    for (auto _ : state) {
        TimedWindowProgram program;
        pc.keys().press("x");
        for (int i = 0; i < kDownKeys; ++i) pc.keys().press("Down");
        pc.run(program);
        lastEntry = program.lastEntry;
        state.SetIterationTime(
            std::chrono::duration<double>(program.loopEnd - program.loopStart).count());
    }
    if (lastEntry != 3 + kEntries) state.SkipWithError("Down did not reach the last entry");
    state.counters["keys_per_second"] =
        benchmark::Counter(kDownKeys, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BrowseDownHeld)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
