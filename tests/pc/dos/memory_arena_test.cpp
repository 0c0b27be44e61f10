/*
 * Exercises the chain of DOS memory blocks: first-fit allocation, splitting, merging, resizing and
 * damage to the chain. Sizes and addresses are in paragraphs of 16 bytes, and each block costs one
 * more paragraph for its header. The fixture's shape() walks the chain and checks that it fills
 * the arena without gaps, so tests that compare shapes check this too.
 */
#include "pc/dos/memory_arena.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

constexpr uint16_t kFirst = 0x1000;
constexpr uint16_t kTop = 0x2000;

class MemoryArenaTest : public ::testing::Test {
  protected:
    // Gives the segment after the header, or 0 on failure; tests that need the error or the
    // largest size call the arena directly.
    uint16_t allocate(uint16_t owner, uint16_t paragraphs) {
        uint16_t error = 0, largest = 0;
        return arena.allocate(owner, paragraphs, error, largest);
    }
    // The chain as (owner, size) pairs, checked for its shape on the way.
    std::vector<std::pair<uint16_t, uint16_t>> shape() {
        std::vector<std::pair<uint16_t, uint16_t>> out;
        auto blocks = arena.blocks();
        EXPECT_FALSE(blocks.empty());
        uint32_t end = kFirst;
        for (const auto& b : blocks) {
            // Each header must sit exactly where the block before it ended.
            EXPECT_EQ(b.header, end);
            end = b.header + 1u + b.paragraphs;
            out.emplace_back(b.owner, b.paragraphs);
        }
        EXPECT_TRUE(blocks.back().last);
        EXPECT_EQ(end, kTop);
        return out;
    }

    Memory memory;
    // Must stay below memory, which has to exist when the arena is constructed on it.
    MemoryArena arena{memory, kFirst, kTop};
};

using Shape = std::vector<std::pair<uint16_t, uint16_t>>;

TEST_F(MemoryArenaTest, StartsAsOneFreeBlock) {
    // 1000h paragraphs less one for the header leave 0FFFh. 'Z' marks the last block, 'M' any
    // other.
    EXPECT_EQ(shape(), (Shape{{0, 0x0FFF}}));
    EXPECT_EQ(memory.read8(kFirst << 4), 'Z');
}

TEST_F(MemoryArenaTest, AllocatesFirstFitAndSplits) {
    uint16_t a = allocate(0x50, 0x100);
    uint16_t b = allocate(0x50, 0x200);
    EXPECT_EQ(a, kFirst + 1);
    EXPECT_EQ(b, a + 0x101);
    EXPECT_EQ(memory.read8(kFirst << 4), 'M');
    // The two blocks take 101h and 201h paragraphs with their headers, 302h in all.
    EXPECT_EQ(shape(), (Shape{{0x50, 0x100}, {0x50, 0x200}, {0, 0x0FFF - 0x302}}));
    EXPECT_EQ(arena.free(a), 0);
    uint16_t c = allocate(0x60, 0x80);
    EXPECT_EQ(c, a);  // the first hole that fits
    // The hole of 100h splits into 80h, one header and 7Fh.
    EXPECT_EQ(shape(), (Shape{{0x60, 0x80}, {0, 0x7F}, {0x50, 0x200}, {0, 0x0FFF - 0x302}}));
}

TEST_F(MemoryArenaTest, FreeBlocksMergeWhenNeeded) {
    uint16_t a = allocate(0x50, 0x100);
    uint16_t b = allocate(0x50, 0x100);
    // Keeps the two freed blocks apart from the free space at the end, so merging them can give no
    // more than 201h: twice 100h plus the header between them.
    allocate(0x50, 0x100);
    arena.free(a);
    arena.free(b);
    // Freeing leaves the headers as they were, so a walker keeps its way.
    EXPECT_EQ(shape().size(), 4u);
    EXPECT_EQ(allocate(0x70, 0x201), a);
    EXPECT_EQ(shape()[0], (std::pair<uint16_t, uint16_t>{0x70, 0x201}));
}

TEST_F(MemoryArenaTest, ReportsTheLargestBlockWhenNothingFits) {
    allocate(0x50, 0x800);
    uint16_t error = 0, largest = 0;
    EXPECT_EQ(arena.allocate(0x50, 0x900, error, largest), 0);
    EXPECT_EQ(error, MemoryArena::kInsufficientMemory);
    // The block in use takes 801h with its header, which leaves 7FEh.
    EXPECT_EQ(largest, 0x0FFF - 0x801);
}

TEST_F(MemoryArenaTest, ResizesInPlace) {
    uint16_t a = allocate(0x50, 0x100);
    uint16_t b = allocate(0x50, 0x100);
    uint16_t largest = 0;
    EXPECT_EQ(arena.resize(a, 0x40, largest), 0);
    EXPECT_EQ(arena.sizeOf(a), 0x40);
    // 40h, the header of the hole and its BFh add up to 100h again. One more would run into b, so
    // the next call fails and reports 100h as the most it can have.
    EXPECT_EQ(arena.resize(a, 0x100, largest), 0);  // takes back the hole behind it
    EXPECT_EQ(arena.resize(a, 0x101, largest), MemoryArena::kInsufficientMemory);
    EXPECT_EQ(largest, 0x100);
    // Two headers and the 100h of a leave EFEh for b; one paragraph more is refused.
    EXPECT_EQ(arena.resize(b, 0x0FFF - 0x101, largest), 0);  // up to the top
    EXPECT_EQ(shape(), (Shape{{0x50, 0x100}, {0x50, 0x0FFF - 0x101}}));
    EXPECT_EQ(arena.resize(b, 0x0FFF - 0x100, largest), MemoryArena::kInsufficientMemory);
}

TEST_F(MemoryArenaTest, RefusesBlocksThatAreNotInTheChain) {
    uint16_t a = allocate(0x50, 0x100);
    uint16_t largest = 0;
    EXPECT_EQ(arena.free(a + 1), MemoryArena::kInvalidBlock);
    EXPECT_EQ(arena.resize(a + 1, 4, largest), MemoryArena::kInvalidBlock);
    memory.write8(a << 4 | 0, 0);
    // The header lies one paragraph below the block. With neither 'M' nor 'Z' there the chain
    // cannot be followed, and blocks() gives an empty list.
    memory.write8((a - 1) << 4, 'X');  // a program wrote over the header
    EXPECT_EQ(arena.free(a), MemoryArena::kChainDestroyed);
    EXPECT_TRUE(arena.blocks().empty());
}

TEST_F(MemoryArenaTest, FreesEverythingOfAnOwner) {
    allocate(0x50, 0x10);
    allocate(0x60, 0x10);
    allocate(0x50, 0x10);
    arena.freeOwnedBy(0x50);
    // The freed blocks stay separate entries. Three blocks of 10h with their headers take 33h.
    EXPECT_EQ(shape(), (Shape{{0, 0x10}, {0x60, 0x10}, {0, 0x10}, {0, 0x0FFF - 0x33}}));
}

TEST_F(MemoryArenaTest, NamesBlocks) {
    uint16_t a = allocate(0x50, 0x10);
    arena.setName(a, "NUVR");
    EXPECT_EQ(arena.blocks()[0].name, "NUVR");
    // Names are cut to eight characters, the size of the name field in the header.
    arena.setName(a, "LONGNAMEXX");
    EXPECT_EQ(arena.blocks()[0].name, "LONGNAME");
}

}  // namespace
}  // namespace pc
