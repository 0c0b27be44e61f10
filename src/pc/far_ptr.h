#pragma once

#include <cstdint>

namespace pc {

// A real-mode segment:offset address.
struct FarPtr {
    uint16_t segment = 0;
    uint16_t offset = 0;

    constexpr uint32_t linear() const {
        return ((static_cast<uint32_t>(segment) << 4) + offset) & 0xFFFFF;
    }
    constexpr bool isNull() const { return segment == 0 && offset == 0; }
    // The address `bytes` further on in the same segment: the offset wraps
    // at 64 KiB, as an 8086's does.
    constexpr FarPtr plus(int bytes) const {
        return {segment, static_cast<uint16_t>(offset + bytes)};
    }
    friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

}  // namespace pc
