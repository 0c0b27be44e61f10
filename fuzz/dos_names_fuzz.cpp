// DOS file-name rules on any text: a name that fits 8.3 splits into fields
// and matches itself; upper case changes only a to z; a pattern never
// matches a name it cannot be split from.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/dos/dos_names.h"

namespace names = pc::dos_names;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t split = text.find('\0');
    std::string_view first = text.substr(0, split);
    std::string_view second = split == std::string_view::npos ? first : text.substr(split + 1);

    std::string upper = names::upper(first);
    if (upper.size() != first.size()) std::abort();
    for (size_t i = 0; i < first.size(); ++i) {
        char c = first[i];
        char expected = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper[i] != expected) std::abort();
    }

    names::Fields name{};
    if (names::fitsEightDotThree(first)) {
        if (!names::toFields(first, name)) std::abort();
        if (!names::matches(name, name)) std::abort();
        names::Fields shouted{};
        if (!names::toFields(upper, shouted) || !names::matches(shouted, name)) std::abort();
    }
    names::Fields pattern{};
    if (names::toFields(second, pattern) && names::toFields(first, name)) {
        names::matches(pattern, name);
        names::Fields all{};
        if (names::toFields("*.*", all) && !names::matches(all, name)) std::abort();
    }
    return 0;
}
