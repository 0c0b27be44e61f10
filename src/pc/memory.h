#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pc/far_ptr.h"

namespace pc {

// The 1 MiB real-mode address space. Addresses wrap at 1 MiB as on an 8086.
// Devices and the BIOS use this directly; the system's own code goes through
// Machine, whose accessors are also the points where interrupts get delivered.
//
// Memory notices its own writes: each one moves a write generation on and
// stamps the 4 KiB page it falls in with it, so whoever watches memory (the
// renderer, the machine's idle detection) asks what changed since it last
// looked instead of relying on every writer to report.
class Memory {
  public:
    static constexpr uint32_t kSize = 0x100000;
    static constexpr uint32_t kPageSize = 0x1000;

    Memory();

    uint8_t read8(uint32_t linear) const { return bytes_[linear & (kSize - 1)]; }
    void write8(uint32_t linear, uint8_t value) {
        linear &= kSize - 1;
        bytes_[linear] = value;
        pageGenerations_[linear / kPageSize] = ++generation_;
    }
    uint16_t read16(uint32_t linear) const {
        return static_cast<uint16_t>(read8(linear) | (read8(linear + 1) << 8));
    }
    void write16(uint32_t linear, uint16_t value) {
        write8(linear, static_cast<uint8_t>(value));
        write8(linear + 1, static_cast<uint8_t>(value >> 8));
    }
    uint32_t read32(uint32_t linear) const {
        return read16(linear) | (static_cast<uint32_t>(read16(linear + 2)) << 16);
    }
    void write32(uint32_t linear, uint32_t value) {
        write16(linear, static_cast<uint16_t>(value));
        write16(linear + 2, static_cast<uint16_t>(value >> 16));
    }

    uint8_t read8(FarPtr p) const { return read8(p.linear()); }
    uint16_t read16(FarPtr p) const { return read16(p.linear()); }
    void write8(FarPtr p, uint8_t v) { write8(p.linear(), v); }
    void write16(FarPtr p, uint16_t v) { write16(p.linear(), v); }

    // Bulk copies, bounds-checked against the end of the address space (no wrap).
    void readBlock(uint32_t linear, std::span<uint8_t> out) const;
    void writeBlock(uint32_t linear, std::span<const uint8_t> in);
    void fill(uint32_t linear, uint32_t count, uint8_t value);

    // Reads a NUL-terminated string of at most maxLength characters.
    std::string readAsciiz(uint32_t linear, size_t maxLength = 255) const;
    void writeAsciiz(uint32_t linear, const std::string& text);

    std::span<const uint8_t> raw() const { return {bytes_.get(), kSize}; }

    // Moves on with every write; 0 before the first.
    uint64_t writeGeneration() const { return generation_; }
    // Whether anything in [linear, linear + count) may have been written
    // after `generation` (page-exact: a write elsewhere in one of its pages counts).
    bool writtenSince(uint64_t generation, uint32_t linear, uint32_t count) const;

  private:
    struct Free {
        void operator()(uint8_t* bytes) const;
    };
    // Zeroed by the host page by page as it is first touched, so the
    // megabyte costs only the pages the machine uses.
    std::unique_ptr<uint8_t[], Free> bytes_;
    void noteBlockWrite(uint32_t linear, uint32_t count);

    uint64_t generation_ = 0;
    std::array<uint64_t, kSize / kPageSize> pageGenerations_{};
};

}  // namespace pc
