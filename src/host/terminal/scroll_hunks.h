#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pc {

// Rows top..bottom (inclusive) scrolled by `lines`: up (the content moves
// towards the top) when positive, down when negative.
struct ScrollHunk {
    int top = 0;
    int bottom = 0;
    int lines = 0;
    friend bool operator==(const ScrollHunk&, const ScrollHunk&) = default;
};

// Scrolls that would bring rows the terminal shows to where the new screen
// wants them, found the way curses does: rows are matched by their contents
// (through a hash), and consecutive rows that moved by the same distance form
// a hunk. Both grids are `rows` rows of `width` cells. Hunks that share a
// distance are also offered merged into one region, first; whether a hunk is
// worth its bytes is for the caller to judge.
std::vector<ScrollHunk> findScrollHunks(std::span<const uint32_t> shown,
                                        std::span<const uint32_t> wanted, int rows, int width);

}  // namespace pc
