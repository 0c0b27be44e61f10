// CPU cost of the console's busy waits on the real clock: a GetKey that
// waits five seconds for a key, and 10 ms WaitMicroseconds delays. The
// counters report process CPU time as a share of one core over wall time.
#include <benchmark/benchmark.h>
#include <time.h>

#include "console/keyboard.h"
#include "console/sound.h"
#include "host/poll_event_loop.h"
#include "host/real_clock.h"
#include "pc/bios/bios.h"
#include "pc/clock.h"
#include "pc/event_loop.h"
#include "pc/machine.h"
#include "pc/output_sink.h"
#include "pc/speaker.h"
#include "virtual/captured_output.h"

namespace {

double seconds(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct RealMachine {
    pc::RealClock clock;
    pc::PollEventLoop events{clock};  // no readers: nothing arrives from the host
    pc::SilentSpeaker speaker;
    pc::CapturedOutput output;
    pc::Machine machine{{clock, events, speaker, output}, {}};
    pc::Bios bios{machine};
};

void reportCpuShare(benchmark::State& state, double cpu, double wall) {
    state.counters["wall_s"] = wall;
    state.counters["cpu_s"] = cpu;
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
}

void BM_GetKeyWaitingFiveSeconds(benchmark::State& state) {
    for (auto _ : state) {
        RealMachine rig;
        // The key arrives from the user tick after five seconds: until then
        // GetKey sits in the BIOS key wait.
        int ticks = 0;
        pc::FarPtr userTick{0x5000, 0};
        rig.machine.bindHandler(userTick, [&](pc::Registers&) {
            if (++ticks == 91) rig.bios.pushKey(0x1C0D);
        });
        rig.machine.setVector(0x1C, userTick);

        double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
        double wall0 = seconds(CLOCK_MONOTONIC);
        nuv::KeyCode key = nuv::GetKey(rig.machine);
        double wall = seconds(CLOCK_MONOTONIC) - wall0;
        double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        benchmark::DoNotOptimize(key);
        state.SetIterationTime(wall);
        reportCpuShare(state, cpu, wall);
    }
}
BENCHMARK(BM_GetKeyWaitingFiveSeconds)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_WaitMicroseconds10ms(benchmark::State& state) {
    RealMachine rig;
    constexpr int kDelays = 200;
    for (auto _ : state) {
        double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
        double wall0 = seconds(CLOCK_MONOTONIC);
        for (int i = 0; i < kDelays; ++i) nuv::WaitMicroseconds(rig.machine, 10000);
        double wall = seconds(CLOCK_MONOTONIC) - wall0;
        double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        state.SetIterationTime(wall / kDelays);
        reportCpuShare(state, cpu, wall);
        state.counters["ms_per_delay"] = 1000.0 * wall / kDelays;
    }
}
BENCHMARK(BM_WaitMicroseconds10ms)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
