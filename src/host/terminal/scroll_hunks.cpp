#include "host/terminal/scroll_hunks.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace pc {

namespace {

uint64_t rowHash(std::span<const uint32_t> row) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t cell : row) h = (h ^ cell) * 1099511628211ull;
    return h;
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
