/*
 * Backs the address space with a single zeroed allocation and carries out the operations that span
 * more than one byte. Block transfers cut their length at the end of memory before touching it,
 * then block writes stamp the pages they covered, which is what writtenSince later compares
 * against a caller's saved generation.
 */
#include "pc/memory.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace pc {

namespace {
// The early return keeps the subtraction from wrapping below zero. For linear 0xFFFF0 and count
// 0x20, 0x10 bytes remain, so the result is 0x10.
uint32_t clampedCount(uint32_t linear, size_t count) {
    if (linear >= Memory::kSize) return 0;
    return static_cast<uint32_t>(std::min<size_t>(count, Memory::kSize - linear));
}
}  // namespace

Memory::Memory() : bytes_(static_cast<uint8_t*>(std::calloc(kSize, 1))) {
    if (!bytes_) throw std::bad_alloc();
}

void Memory::Free::operator()(uint8_t* bytes) const {
    std::free(bytes);
}

void Memory::readBlock(uint32_t linear, std::span<uint8_t> out) const {
    uint32_t n = clampedCount(linear, out.size());
    std::copy_n(bytes_.get() + linear, n, out.begin());
    std::fill(out.begin() + n, out.end(), 0);
}

void Memory::writeBlock(uint32_t linear, std::span<const uint8_t> in) {
    uint32_t n = clampedCount(linear, in.size());
    std::copy_n(in.begin(), n, bytes_.get() + linear);
    noteBlockWrite(linear, n);
}

void Memory::fill(uint32_t linear, uint32_t count, uint8_t value) {
    uint32_t n = clampedCount(linear, count);
    std::fill_n(bytes_.get() + linear, n, value);
    noteBlockWrite(linear, n);
}

void Memory::noteBlockWrite(uint32_t linear, uint32_t count) {
    if (count == 0) return;
    // One step covers the whole block, so all its pages share a stamp.
    ++generation_;
    // The last byte decides the last page: two bytes at 0x0FFF stamp pages 0 and 1.
    for (uint32_t page = linear / kPageSize; page <= (linear + count - 1) / kPageSize; ++page) {
        pageGenerations_[page] = generation_;
    }
}

bool Memory::writtenSince(uint64_t generation, uint32_t linear, uint32_t count) const {
    uint32_t n = clampedCount(linear, count);
    if (n == 0) return false;
    for (uint32_t page = linear / kPageSize; page <= (linear + n - 1) / kPageSize; ++page) {
        // Strictly greater, so a caller passing its saved writeGeneration() sees only later
        // writes.
        if (pageGenerations_[page] > generation) return true;
    }
    return false;
}

std::string Memory::readAsciiz(uint32_t linear, size_t maxLength) const {
    std::string text;
    for (size_t i = 0; i < maxLength && linear + i < kSize; ++i) {
        uint8_t c = bytes_[linear + i];
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

void Memory::writeAsciiz(uint32_t linear, const std::string& text) {
    writeBlock(linear, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    write8(linear + static_cast<uint32_t>(text.size()), 0);
}

}  // namespace pc
