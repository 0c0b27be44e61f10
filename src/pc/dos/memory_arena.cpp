/*
 * Hands out, resizes and frees blocks whose headers lie in emulated memory. Those headers are the
 * only record of the chain: a walk starts at first_ and steps on by one plus the size it reads, so
 * what a running program writes there counts. Freeing only clears an owner; allocate and resize
 * join free neighbours when they meet them, then cut off the surplus. Callers deal in segments,
 * one above the header.
 */
#include "pc/dos/memory_arena.h"

#include <algorithm>

namespace pc {

MemoryArena::MemoryArena(Memory& memory, uint16_t first, uint16_t top)
    : memory_(memory), first_(first), top_(top) {
    // The size leaves out the header's own paragraph: first 0x100 and top 0x200 give 0xFF, so
    // header + 1 + size lands exactly on top.
    writeHeader(first_, kLast, kFree, static_cast<uint16_t>(top_ - first_ - 1));
    memory_.fill(at(first_, kNameOffset), kNameLength, 0);
}

uint8_t MemoryArena::signature(uint16_t header) const {
    return memory_.read8(at(header, kSignatureOffset));
}

uint16_t MemoryArena::owner(uint16_t header) const {
    return memory_.read16(at(header, kOwnerOffset));
}

uint16_t MemoryArena::size(uint16_t header) const {
    return memory_.read16(at(header, kSizeOffset));
}

// Touches bytes 0 to 4 only, so the name survives; callers that start a new block clear it
// themselves.
void MemoryArena::writeHeader(uint16_t header, uint8_t sig, uint16_t ownerPsp,
                              uint16_t paragraphs) {
    memory_.write8(at(header, kSignatureOffset), sig);
    memory_.write16(at(header, kOwnerOffset), ownerPsp);
    memory_.write16(at(header, kSizeOffset), paragraphs);
}

std::vector<MemoryArena::Block> MemoryArena::blocks() const {
    std::vector<Block> chain;
    // Held in 32 bits so that a size such as 0xFFFF carries the walk past top_ and ends it, where
    // 16 bits would wrap round and could loop for good.
    uint32_t header = first_;
    while (header < top_) {
        uint8_t sig = signature(static_cast<uint16_t>(header));
        if (sig != kMiddle && sig != kLast) return {};
        Block b;
        b.header = static_cast<uint16_t>(header);
        b.segment = static_cast<uint16_t>(header + 1);
        b.owner = owner(b.header);
        b.paragraphs = size(b.header);
        b.last = sig == kLast;
        for (int i = 0; i < kNameLength; ++i) {
            char c = static_cast<char>(memory_.read8(at(b.header, kNameOffset + i)));
            if (c == 0) break;
            b.name.push_back(c);
        }
        chain.push_back(b);
        if (b.last) return chain;
        header += 1u + b.paragraphs;
    }
    return {};
}

uint16_t MemoryArena::headerOf(uint16_t segment, uint16_t& error) const {
    uint32_t header = first_;
    while (header < top_) {
        uint8_t sig = signature(static_cast<uint16_t>(header));
        if (sig != kMiddle && sig != kLast) {
            error = kChainDestroyed;
            return 0;
        }
        // Only the exact start of a block matches; a segment inside one ends as kInvalidBlock.
        if (header + 1 == segment) return static_cast<uint16_t>(header);
        if (sig == kLast) break;
        header += 1u + size(static_cast<uint16_t>(header));
    }
    error = kInvalidBlock;
    return 0;
}

// The header must already be free, since its owner is rewritten as kFree. It takes over the
// signature of each block it swallows, so joining the 'Z' block makes this one the end of the
// chain.
void MemoryArena::mergeFollowing(uint16_t header) {
    while (signature(header) == kMiddle) {
        uint16_t next = static_cast<uint16_t>(header + 1 + size(header));
        uint8_t nextSig = signature(next);
        if ((nextSig != kMiddle && nextSig != kLast) || owner(next) != kFree) return;
        writeHeader(header, nextSig, kFree, static_cast<uint16_t>(size(header) + 1 + size(next)));
    }
}

void MemoryArena::split(uint16_t header, uint16_t paragraphs) {
    uint16_t total = size(header);
    // An exact fit stays whole. One paragraph less leaves a free block of size 0, a bare header.
    if (paragraphs >= total) return;
    uint8_t sig = signature(header);
    uint16_t rest = static_cast<uint16_t>(header + 1 + paragraphs);
    writeHeader(rest, sig, kFree, static_cast<uint16_t>(total - paragraphs - 1));
    memory_.fill(at(rest, kNameOffset), kNameLength, 0);
    // The old signature has moved to the rest, so this block can no longer be the last.
    writeHeader(header, kMiddle, owner(header), paragraphs);
    mergeFollowing(rest);
}

uint16_t MemoryArena::allocate(uint16_t ownerPsp, uint16_t paragraphs, uint16_t& error,
                               uint16_t& largest) {
    largest = 0;
    uint32_t header = first_;
    while (header < top_) {
        auto h = static_cast<uint16_t>(header);
        uint8_t sig = signature(h);
        if (sig != kMiddle && sig != kLast) {
            error = kChainDestroyed;
            return 0;
        }
        if (owner(h) == kFree) {
            mergeFollowing(h);
            // Read again because the merge may have turned this block into the last one, which the
            // break below relies on.
            sig = signature(h);
            uint16_t available = size(h);
            if (available >= paragraphs) {
                split(h, paragraphs);
                // The split may have changed the signature, so it is read back. Taking 0x10 from a
                // free 0xFF at header 0x100 puts the rest at 0x111 with size 0xEE.
                writeHeader(h, signature(h), ownerPsp, paragraphs);
                memory_.fill(at(h, kNameOffset), kNameLength, 0);
                return static_cast<uint16_t>(h + 1);
            }
            largest = std::max(largest, available);
        }
        if (sig == kLast) break;
        header += 1u + size(h);
    }
    error = kInsufficientMemory;
    return 0;
}

uint16_t MemoryArena::free(uint16_t segment) {
    uint16_t error = 0;
    uint16_t header = headerOf(segment, error);
    if (header == 0) return error;
    memory_.write16(at(header, kOwnerOffset), kFree);
    return 0;
}

uint16_t MemoryArena::resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
    uint16_t error = 0;
    uint16_t header = headerOf(segment, error);
    largest = 0;
    if (header == 0) return error;
    uint16_t current = size(header);
    if (paragraphs <= current) {
        split(header, paragraphs);
        return 0;
    }
    // Growing: take the free blocks right behind this one.
    uint32_t room = current;
    uint16_t next = static_cast<uint16_t>(header + 1 + current);
    if (signature(header) == kMiddle && owner(next) == kFree) {
        // This join stays even when the growth then fails; the block being resized is untouched
        // until the room is known to suffice.
        mergeFollowing(next);
        room += 1u + size(next);
    }
    if (room < paragraphs) {
        largest = static_cast<uint16_t>(room);
        return kInsufficientMemory;
    }
    // Absorb the free block, then give back what is not needed.
    writeHeader(header, signature(next), owner(header), static_cast<uint16_t>(room));
    // With 0x10 held and 0x20 free behind, room is 0x31; asking for 0x18 leaves a free block of
    // 0x18.
    split(header, paragraphs);
    return 0;
}

void MemoryArena::freeOwnedBy(uint16_t ownerPsp) {
    // Works on a snapshot of the chain; a broken chain gives an empty one, and nothing is freed.
    for (const Block& b : blocks()) {
        if (b.owner == ownerPsp) memory_.write16(at(b.header, kOwnerOffset), kFree);
    }
}

void MemoryArena::setOwner(uint16_t segment, uint16_t ownerPsp) {
    // The chain is not searched here, so the segment must be one that allocate returned.
    memory_.write16(at(static_cast<uint16_t>(segment - 1), kOwnerOffset), ownerPsp);
}

void MemoryArena::setName(uint16_t segment, const std::string& name) {
    uint16_t header = static_cast<uint16_t>(segment - 1);
    for (int i = 0; i < kNameLength; ++i) {
        // Longer names are cut at 8 bytes and then carry no NUL, which blocks() allows for.
        uint8_t c = i < static_cast<int>(name.size()) ? static_cast<uint8_t>(name[i]) : 0;
        memory_.write8(at(header, kNameOffset + i), c);
    }
}

uint16_t MemoryArena::ownerOf(uint16_t segment) const {
    return owner(static_cast<uint16_t>(segment - 1));
}

uint16_t MemoryArena::sizeOf(uint16_t segment) const {
    return size(static_cast<uint16_t>(segment - 1));
}

}  // namespace pc
