#include "host/terminal/scroll_hunks.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace pc {

namespace {

// Rows are compared in full when their hashes agree, so the hash need only
// spread them: four lanes of it run side by side instead of one long chain.
uint64_t rowHash(std::span<const uint32_t> row) {
    constexpr uint64_t kPrime = 1099511628211ull;
    uint64_t lanes[4] = {1469598103934665603ull, 0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full,
                         0x165667B19E3779F9ull};
    size_t i = 0;
    for (; i + 4 <= row.size(); i += 4) {
        for (size_t k = 0; k < 4; ++k) lanes[k] = (lanes[k] ^ row[i + k]) * kPrime;
    }
    for (; i < row.size(); ++i) lanes[0] = (lanes[0] ^ row[i]) * kPrime;
    return lanes[0] ^ (lanes[1] * 3) ^ (lanes[2] * 5) ^ (lanes[3] * 7);
}

}  // namespace

std::vector<ScrollHunk> findScrollHunks(std::span<const uint32_t> shown,
                                        std::span<const uint32_t> wanted, int rows, int width) {
    auto rowOf = [width](std::span<const uint32_t> grid, int r) {
        return grid.subspan(static_cast<size_t>(r) * width, static_cast<size_t>(width));
    };
    auto same = [](std::span<const uint32_t> a, std::span<const uint32_t> b) {
        return std::equal(a.begin(), a.end(), b.begin());
    };
    std::vector<uint64_t> shownHashes(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) shownHashes[r] = rowHash(rowOf(shown, r));

    // For each row the new screen changes, the nearest shown row holding
    // what it wants: the distance it moved, 0 for none. Of two as near,
    // the one below.
    std::vector<int> moved(static_cast<size_t>(rows), 0);
    for (int r = 0; r < rows; ++r) {
        auto want = rowOf(wanted, r);
        if (same(want, rowOf(shown, r))) continue;
        uint64_t hash = rowHash(want);
        int best = 0;
        for (int from = rows - 1; from >= 0; --from) {
            int d = from - r;
            if (d == 0 || shownHashes[from] != hash || !same(want, rowOf(shown, from))) continue;
            if (best == 0 || std::abs(d) < std::abs(best)) best = d;
        }
        moved[r] = best;
    }

    std::vector<ScrollHunk> hunks;
    for (int r = 0; r < rows;) {
        int d = moved[r];
        if (d == 0) {
            ++r;
            continue;
        }
        int end = r;
        while (end + 1 < rows && moved[end + 1] == d) ++end;
        // The region covers where the rows come from and where they go.
        ScrollHunk h = d > 0 ? ScrollHunk{r, end + d, d} : ScrollHunk{r + d, end, d};
        if (h.top >= 0 && h.bottom < rows) hunks.push_back(h);
        r = end + 1;
    }

    std::vector<ScrollHunk> offered;
    for (size_t i = 0; i < hunks.size(); ++i) {
        ScrollHunk merged = hunks[i];
        bool grew = false;
        for (size_t j = i + 1; j < hunks.size(); ++j) {
            if (hunks[j].lines != merged.lines) continue;
            merged.bottom = std::max(merged.bottom, hunks[j].bottom);
            grew = true;
        }
        bool known = std::find(offered.begin(), offered.end(), merged) != offered.end();
        if (grew && !known) offered.push_back(merged);
    }
    offered.insert(offered.end(), hunks.begin(), hunks.end());
    return offered;
}

}  // namespace pc
