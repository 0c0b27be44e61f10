/*
 * Holds the CPU registers as plain 16-bit values that start at zero. The byte halves have no
 * storage of their own: getters and setters cut them out of the full register by shift and mask,
 * so a write to ax shows at once in al and ah, and the other way round.
 */
#pragma once

#include <cstdint>

namespace pc {

// The register set an interrupt call carries. The interrupt flag is not here:
// it is machine state (Machine::interruptsEnabled), saved and restored around
// every interrupt call as INT and IRET would.
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t si = 0, di = 0, bp = 0;
    uint16_t ds = 0, es = 0, ss = 0, sp = 0;
    uint16_t flags = 0;

    // Masks at the positions the 8086 FLAGS register uses, bit 0 and bit 6.
    static constexpr uint16_t kCarry = 0x0001;
    static constexpr uint16_t kZero = 0x0040;

    uint8_t al() const { return static_cast<uint8_t>(ax); }
    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t bl() const { return static_cast<uint8_t>(bx); }
    uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
    uint8_t cl() const { return static_cast<uint8_t>(cx); }
    uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
    uint8_t dl() const { return static_cast<uint8_t>(dx); }
    uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }

    void setAl(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
    // Replaces the high byte and keeps the low one: with ax 0x1234, setAh(0x56) leaves 0x5634.
    void setAh(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void setBl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
    void setBh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
    void setCl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
    void setCh(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
    void setDl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
    void setDh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }

    bool carry() const { return flags & kCarry; }
    bool zero() const { return flags & kZero; }
    // Touches its own bit only, so other flags survive.
    void setCarry(bool on) { flags = on ? (flags | kCarry) : (flags & ~kCarry); }
    void setZero(bool on) { flags = on ? (flags | kZero) : (flags & ~kZero); }
};

}  // namespace pc
