#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/memory.h"

namespace pc {

// The chain of memory control blocks DOS keeps in machine memory: each block
// starts with a one-paragraph header ('M', or 'Z' for the last one; owner PSP,
// 0 when free; size in paragraphs; an 8-byte name) and the next header
// follows right after the block. Everything lives in the machine's memory, so
// a program that walks or patches the chain sees what DOS sees.
class MemoryArena {
  public:
    static constexpr uint8_t kMiddle = 'M';
    static constexpr uint8_t kLast = 'Z';
    static constexpr uint16_t kFree = 0;
    static constexpr uint16_t kOwnerDos = 0x0008;

    static constexpr uint32_t kSignatureOffset = 0;
    static constexpr uint32_t kOwnerOffset = 1;
    static constexpr uint32_t kSizeOffset = 3;
    static constexpr uint32_t kNameOffset = 8;
    static constexpr int kNameLength = 8;

    // DOS error codes of the memory functions.
    static constexpr uint16_t kChainDestroyed = 7;
    static constexpr uint16_t kInsufficientMemory = 8;
    static constexpr uint16_t kInvalidBlock = 9;

    // One free block from first (a header segment) up to top (exclusive).
    MemoryArena(Memory& memory, uint16_t first, uint16_t top);

    uint16_t firstHeader() const { return first_; }
    uint16_t top() const { return top_; }

    struct Block {
        uint16_t header;   // segment of the control block
        uint16_t segment;  // header + 1: what the owner uses
        uint16_t owner;
        uint16_t paragraphs;
        bool last;
        std::string name;
    };
    // The chain from the first block to the 'Z' block; empty when it is broken.
    std::vector<Block> blocks() const;

    // First fit, as DOS allocates by default. Returns 0 (with the DOS error
    // and the largest free block) when nothing fits.
    uint16_t allocate(uint16_t owner, uint16_t paragraphs, uint16_t& error, uint16_t& largest);
    // Marks a block free; neighbours are merged on the next allocation, as DOS
    // does, so a program walking the chain while it frees blocks keeps its way.
    uint16_t free(uint16_t segment);
    // Grows or shrinks a block in place. On failure `largest` is the most it can have.
    uint16_t resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest);
    // Frees every block of an owner (a program that ends).
    void freeOwnedBy(uint16_t owner);

    void setOwner(uint16_t segment, uint16_t owner);
    // The 8-byte name DOS 4 and later keep in the header (padded with NULs).
    void setName(uint16_t segment, const std::string& name);
    uint16_t ownerOf(uint16_t segment) const;
    uint16_t sizeOf(uint16_t segment) const;

  private:
    uint8_t signature(uint16_t header) const;
    uint16_t owner(uint16_t header) const;
    uint16_t size(uint16_t header) const;
    void writeHeader(uint16_t header, uint8_t signature, uint16_t owner, uint16_t size);
    // Finds the header of a block given its segment; 0 when it is not in the chain.
    uint16_t headerOf(uint16_t segment, uint16_t& error) const;
    // Joins the free blocks that follow a free block into it.
    void mergeFollowing(uint16_t header);
    // Cuts a block after `paragraphs`, the rest becoming a free block.
    void split(uint16_t header, uint16_t paragraphs);

    static uint32_t at(uint16_t header, uint32_t offset) {
        return (static_cast<uint32_t>(header) << 4) + offset;
    }

    Memory& memory_;
    uint16_t first_;
    uint16_t top_;
};

}  // namespace pc
