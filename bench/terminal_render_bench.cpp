// What drawing the dialer window costs on a terminal: bytes sent and time
// per frame when the seven list rows change (a Down key scrolls the list
// under the highlight on row 20), against repainting the whole screen.

#include <benchmark/benchmark.h>

#include <string>

#include "host/terminal/terminal_renderer.h"

namespace {

using pc::TerminalCapabilities;
using pc::TerminalRenderer;
using pc::TextScreen;

void put(TextScreen& s, int row, int column, const std::string& text, uint8_t attribute) {
    for (size_t i = 0; i < text.size() && column + static_cast<int>(i) < s.columns; ++i) {
        s.cells[row * s.columns + column + i] =
            static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(text[i]));
    }
}

std::string entry(int n) {
    std::string name = "Entry number " + std::to_string(n);
    std::string text = "AB " + name + std::string(40 - name.size(), ' ') + "Comment      555-" +
                       std::to_string(1000 + n);
    text.resize(74, ' ');
    return text;
}

// A program's screen with the dialer window on rows 15 to 25 (0-based 14..24)
// showing entries first..first+6 with row 20 highlighted.
TextScreen dialerScreen(int first) {
    TextScreen s;
    s.cells.assign(25 * 80, 0x0720);
    for (int r = 0; r < 14; ++r)
        put(s, r, 0, "C:\\> some earlier output on the user's screen, line " + std::to_string(r),
            0x07);
    put(s, 14, 0, "\xc9" + std::string(78, '\xcd') + "\xbb", 0x1F);
    put(s, 14, 2, " NUVN ", 0x0F);
    put(s, 14, 73, "View", 0x1E);
    put(s, 15, 0, "\xba Initials  Name                              Comment      Number       \xba",
        0x70);
    for (int i = 0; i < 7; ++i) {
        int row = 16 + i;
        put(s, row, 0, "\xba", 0x1F);
        put(s, row, 1, " " + entry(first + i) + "   ", row == 19 ? 0x70 : 0x1F);
        put(s, row, 79, "\xba", 0x1F);
    }
    put(s, 23, 0, "\xc8" + std::string(78, '\xcd') + "\xbc", 0x1F);
    put(s, 24, 0, " F1 Help  F2 Dir  F3 Find  F4 Edit  Enter Dial  Esc Quit", 0x70);
    s.cursorStart = 0x20 | 6;
    return s;
}

void BM_DownKeyFrame(benchmark::State& state) {
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
    TextScreen frames[2] = {dialerScreen(10), dialerScreen(11)};
    renderer.frame(frames[1]);
    size_t bytes = 0;
    int64_t n = 0;
    for (auto _ : state) {
        std::string out = renderer.frame(frames[n & 1]);
        bytes += out.size();
        ++n;
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(n);
}
BENCHMARK(BM_DownKeyFrame);

void BM_FullRepaint(benchmark::State& state) {
    TerminalRenderer renderer(TerminalCapabilities::xtermLike(), 25, 80);
    TextScreen screen = dialerScreen(10);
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
    TextScreen screen = dialerScreen(10);
    renderer.frame(screen);
    for (auto _ : state) benchmark::DoNotOptimize(renderer.frame(screen));
}
BENCHMARK(BM_UnchangedFrame);

}  // namespace
