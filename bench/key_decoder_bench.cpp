// What the terminal key decoder costs per byte on input that once took it
// time and stack in proportion to its length: a run of Esc bytes, fed whole
// and in small pieces, against ordinary typing of the same size.

#include <benchmark/benchmark.h>

#include <string>

#include "host/terminal/key_decoder.h"

namespace {

void decode(benchmark::State& state, char byte) {
    const std::string input(static_cast<size_t>(state.range(0)), byte);
    const size_t piece = static_cast<size_t>(state.range(1));
    size_t events = 0;
    for (auto _ : state) {
        pc::KeyDecoder decoder;
        pc::Nanos now = 0;
        for (size_t at = 0; at < input.size(); at += piece)
            events += decoder.feed(std::string_view(input).substr(at, piece), now++).size();
        events += decoder.expire(pc::kNever - 1).size();
    }
    benchmark::DoNotOptimize(events);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(input.size()));
}

void EscRun(benchmark::State& state) {
    decode(state, '\x1b');
}
void Letters(benchmark::State& state) {
    decode(state, 'a');
}

BENCHMARK(EscRun)->Args({100'000, 100'000})->Args({100'000, 1})->Args({100'000, 4096});
BENCHMARK(Letters)->Args({100'000, 100'000})->Args({100'000, 4096});

}  // namespace
