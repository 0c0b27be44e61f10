// The NUV.CNF record reader on any 89 bytes (shorter input is padded with
// NULs, as a short file reads): both trims decode it, and what NUVC would
// write back from it decodes to the same settings.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "config/config_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nuv::ConfigRecord record{};
    std::copy_n(data, std::min(size, record.size()), record.begin());
    nuv::Settings dialer = nuv::DecodeRecord(record, nuv::TextTrim::BlanksAndNuls);
    nuv::Settings setup = nuv::DecodeRecord(record, nuv::TextTrim::BlanksOnly);
    nuv::ConfigRecord written = nuv::EncodeRecord(setup);
    nuv::Settings again = nuv::DecodeRecord(written, nuv::TextTrim::BlanksOnly);
    if (nuv::EncodeRecord(again) != written) std::abort();
    (void)dialer;
    return 0;
}
