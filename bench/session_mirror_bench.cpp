// What mirroring a hosted program's output costs the session: the bytes of
// `cat` of plain text and of colour-heavy text (as a pty hands them over,
// with CR LF), cut into the session's pieces, through the mode tracking,
// the emulated screen and the copy into text video memory. Reported as
// bytes per second; the pieces alone are what the machine thread does
// with each.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "bench_pc.h"
#include "config/settings.h"
#include "host/session/emulated_screen.h"
#include "host/session/hosted_shell.h"
#include "host/session/terminal_modes.h"
#include "host/session/text_mirror.h"

namespace {

std::string plainText(size_t size) {
    const std::string line =
        "The quick brown fox jumps over the lazy dog; 0123456789 and so on.\r\n";
    std::string out;
    while (out.size() + line.size() <= size) out += line;
    return out;
}

std::string colourText(size_t size) {
    std::string line;
    for (int i = 0; i < 12; ++i) {
        line += "\x1b[" + std::to_string(31 + i % 7) + ";" + std::to_string(40 + (i * 3) % 8) +
                "mword" + (i < 10 ? "0" : "") + std::to_string(i) + "\x1b[0m ";
    }
    line += "\x1b[38;2;10;200;30mrgb\x1b[0m\r\n";
    std::string out;
    while (out.size() + line.size() <= size) out += line;
    return out;
}

void mirror(benchmark::State& state, const std::string& bytes) {
    int rows = static_cast<int>(state.range(0));
    int columns = static_cast<int>(state.range(1));
    nuvbench::BenchPc pc(nuv::Settings{}, 1);
    pc::TextMirror textMirror(pc.machine());
    pc::EmulatedScreen screen(rows, columns);
    pc::TerminalModes modes;
    std::vector<pc::OutputScanner::Span> found;
    for (auto _ : state) {
        std::string_view rest = bytes;
        while (!rest.empty()) {
            size_t length = pc::OutputScanner::boundary(rest, pc::HostedShell::kPiece, &found);
            if (length == 0) length = rest.size();
            std::string_view piece = rest.substr(0, length);
            pc::OutputScanner::trackFound(piece, found, modes);
            screen.write(piece);
            textMirror.update(screen);
            rest.remove_prefix(length);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The emulated screen alone, in the session's pieces: what the screen's
// thread does during a flood.
void screenOnly(benchmark::State& state, const std::string& bytes) {
    pc::EmulatedScreen screen(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += pc::HostedShell::kPiece) {
            // Cut anywhere: the screen takes sequences split between writes.
            screen.write(std::string_view(bytes).substr(at, pc::HostedShell::kPiece));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The machine thread's share: each piece cut where it may end, and the
// modes tracked in it from the sequences found on the way.
void pieces(benchmark::State& state, const std::string& bytes) {
    pc::TerminalModes modes;
    std::vector<pc::OutputScanner::Span> found;
    for (auto _ : state) {
        std::string_view rest = bytes;
        while (!rest.empty()) {
            size_t length = pc::OutputScanner::boundary(rest, pc::HostedShell::kPiece, &found);
            if (length == 0) length = rest.size();
            pc::OutputScanner::trackFound(rest.substr(0, length), found, modes);
            rest.remove_prefix(length);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The floods every benchmark here takes, each made once.
const std::string& plainFlood() {
    static const std::string bytes = plainText(4 << 20);
    return bytes;
}

const std::string& colourFlood() {
    static const std::string bytes = colourText(4 << 20);
    return bytes;
}

void BM_PiecesPlain(benchmark::State& state) {
    pieces(state, plainFlood());
}
void BM_PiecesColour(benchmark::State& state) {
    pieces(state, colourFlood());
}
void BM_ScreenPlain(benchmark::State& state) {
    screenOnly(state, plainFlood());
}
void BM_ScreenColour(benchmark::State& state) {
    screenOnly(state, colourFlood());
}
void BM_MirrorPlain(benchmark::State& state) {
    mirror(state, plainFlood());
}
void BM_MirrorColour(benchmark::State& state) {
    mirror(state, colourFlood());
}

BENCHMARK(BM_MirrorPlain)->Args({25, 80})->Args({60, 200})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MirrorColour)->Args({25, 80})->Args({60, 200})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PiecesPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PiecesColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenPlain)->Args({25, 80})->Args({60, 200})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenColour)->Args({25, 80})->Args({60, 200})->Unit(benchmark::kMillisecond);

}  // namespace
