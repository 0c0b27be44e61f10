// The terminal key decoder on any bytes, fed in pieces whose sizes come from
// the input: every byte must come out in the raw form of exactly one event,
// in order, and nothing may be held back once every deadline has passed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    pc::KeyDecoderOptions options;
    options.charset = (data[0] & 1) ? pc::TerminalCharset::Latin1 : pc::TerminalCharset::Utf8;
    options.eightBitMeta = (data[0] & 2) != 0;
    options.keyboardFlags = (data[0] & 4) ? pc::keyboard_flags::kAll : 0;
    size_t piece = 1 + data[1] % 64;
    std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

    pc::KeyDecoder decoder(options);
    std::string raw;
    pc::Nanos now = 0;
    for (size_t at = 0; at < input.size(); at += piece) {
        for (const pc::KeyEvent& e : decoder.feed(input.substr(at, piece), now)) raw += e.raw;
        now += pc::kMillisecond;
    }
    for (int i = 0; i < 8 && decoder.deadline() != pc::kNever; ++i) {
        for (const pc::KeyEvent& e : decoder.expire(decoder.deadline())) raw += e.raw;
    }
    if (decoder.holding() || raw != input) std::abort();
    return 0;
}
