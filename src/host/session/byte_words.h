#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pc::byte_words {

// Eight bytes of terminal output looked at as one word: a byte of each kind
// is found among them at once. Each test marks bytes with their high bit;
// only the lowest mark is sure (a borrow may mark bytes above it).

inline constexpr uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr uint64_t kHighs = 0x8080808080808080ULL;

inline uint64_t load(const char* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Bytes below `limit` (at most 0x80).
inline uint64_t below(uint64_t word, uint8_t limit) {
    return (word - limit * kOnes) & ~word & kHighs;
}

// Bytes equal to `value`.
inline uint64_t equal(uint64_t word, uint8_t value) {
    return below(word ^ (value * kOnes), 1);
}

// Bytes that are not zero (every mark sure).
inline uint64_t nonZero(uint64_t word) {
    return (((word & ~kHighs) + ~kHighs) | word) & kHighs;
}

// Where in the word the first marked byte is (marks not 0).
inline size_t firstMarked(uint64_t marks) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<size_t>(std::countr_zero(marks)) / 8;
    } else {
        return static_cast<size_t>(std::countl_zero(marks)) / 8;
    }
}

// The first position from `from` of a byte for which `stops` holds, or the
// end. `marks` looks at eight bytes at once and marks at least the first
// of them that may stop, so that runs of bytes that cannot stop are passed
// over a word at a time. With `kFirstMarkStops` the first mark is sure to
// stop; otherwise the bytes from it are checked one by one.
template <bool kFirstMarkStops, typename Marks, typename Stops>
inline size_t findStop(std::string_view bytes, size_t from, Marks marks, Stops stops) {
    const char* data = bytes.data();
    size_t n = bytes.size();
    size_t i = from;
    while (i + 8 <= n) {
        uint64_t marked = marks(load(data + i));
        if (marked != 0) {
            i += firstMarked(marked);
            if constexpr (kFirstMarkStops) return i;
            break;
        }
        i += 8;
    }
    while (i < n && !stops(static_cast<unsigned char>(data[i]))) ++i;
    return i;
}

}  // namespace pc::byte_words
