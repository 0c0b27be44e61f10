// What drawing the dialer window costs on a terminal: bytes sent and time
// per frame for the real NUVN window over an 800-entry directory, when a
// Down key scrolls the list under the highlight on row 20, against
// repainting the whole screen.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_pc.h"
#include "config/settings.h"
#include "host/terminal/terminal_renderer.h"
#include "pc/text_screen.h"
#include "programs/common/nuvn_program.h"

namespace {

using pc::TerminalCapabilities;
using pc::TerminalRenderer;
using pc::TextScreen;

bool sameScreen(const TextScreen& a, const TextScreen& b) {
    return a.cells == b.cells && a.cursorRow == b.cursorRow && a.cursorColumn == b.cursorColumn;
}

// The screens NUVN shows, each kept when the machine is about to wait and
// the screen changed: the banner, the window, then one a Down key.
std::vector<TextScreen> windowFrames(int entries, int downKeys) {
    nuv::Settings settings;
    nuv::ApplyColorSet(settings, nuv::kColorSet);
    settings.ToneFreq = 200;
    settings.DirFile = "NUV.DIR";
    settings.LogType = "Both";
    nuvbench::BenchPc pc(settings, entries);
    std::vector<TextScreen> frames;
    pc.machine().addIdleObserver([&] {
        TextScreen screen = pc::captureScreen(pc.machine());
        if (frames.empty() || !sameScreen(frames.back(), screen)) frames.push_back(screen);
    });
    pc.keys().press("x");
    for (int i = 0; i < downKeys; ++i) pc.keys().press("Down");
    nuv::NuvnProgram program;
    pc.run(program);
    return frames;
}

const std::vector<TextScreen>& downFrames() {
    static const std::vector<TextScreen> frames = [] {
        constexpr int kDownKeys = 200;
        std::vector<TextScreen> all = windowFrames(800, kDownKeys);
        // The last frames are the Down keys; before them the banner and the window.
        return std::vector<TextScreen>(all.end() - std::min<size_t>(all.size(), kDownKeys + 1),
                                       all.end());
    }();
    return frames;
}

// The capabilities frames are drawn with: the xterm-like set the tests use,
// or (argument 1) the host's terminfo entry for xterm-256color, as the
// programs read it on a user's terminal.
TerminalCapabilities benchCapabilities(const benchmark::State& state) {
    if (state.range(0) == 0) return TerminalCapabilities::xtermLike();
    return TerminalCapabilities::fromTerminfo("xterm-256color", 1);
}

void BM_DownKeyFrame(benchmark::State& state) {
    const std::vector<TextScreen>& frames = downFrames();
    const TerminalCapabilities caps = benchCapabilities(state);
    if (frames.size() < 2) {
        state.SkipWithError("the window showed no Down frames");
        return;
    }
    size_t bytes = 0;
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TerminalRenderer renderer(caps, 25, 80);
        renderer.frame(frames[0]);
        state.ResumeTiming();
        for (size_t i = 1; i < frames.size(); ++i) {
            std::string out = renderer.frame(frames[i]);
            bytes += out.size();
            ++n;
            benchmark::DoNotOptimize(out);
        }
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(n);
    state.counters["frames"] = static_cast<double>(frames.size() - 1);
}
BENCHMARK(BM_DownKeyFrame)->ArgName("terminfo")->Arg(0)->Arg(1);

void BM_FullRepaint(benchmark::State& state) {
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
    const TextScreen& screen = downFrames().front();
    size_t bytes = 0;
    int64_t n = 0;
    for (auto _ : state) {
        renderer.invalidate();
        std::string out = renderer.frame(screen);
        bytes += out.size();
        ++n;
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(n);
}
BENCHMARK(BM_FullRepaint);

void BM_UnchangedFrame(benchmark::State& state) {
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
    const TextScreen& screen = downFrames().front();
    renderer.frame(screen);
    for (auto _ : state) benchmark::DoNotOptimize(renderer.frame(screen));
}
BENCHMARK(BM_UnchangedFrame);

}  // namespace
