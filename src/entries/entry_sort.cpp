/*
 * Quicksorts fixed-width entries that lie back to back in memory. SortEntries passes the table's
 * entries on as such a block, and the sorter orders them through CompareSortKeys, so outside
 * callers can apply the same ordering rule.
 */
#include "entries/entry_sort.h"

#include <array>
#include <cstring>

namespace nuv {
namespace {

class EntrySorter {
  public:
    explicit EntrySorter(char* entries) : entries_(entries) {}

    // Positions 0 to n - 1 are slots 4 to 4 + n - 1. The pivot is followed
    // through the exchanges, so the entry at position p is always the pivot.
    void sort(int lo, int hi) {
        if (lo == hi) return;
        int i = lo;
        int j = hi;
        int p = (lo + hi) / 2;
        // Both scans also stop on keys equal to the pivot's, so entries with equal keys can be
        // exchanged and change their order.
        do {
            while (compare(i, p) < 0 && i < hi) ++i;
            while (compare(j, p) > 0 && j > lo) --j;
            if (i > j) break;
            if (i < j) {
                // If the pivot at 2 is exchanged with position 4, p must become 4, or later
                // comparisons would use another entry's key.
                if (i == p) {
                    p = j;
                } else if (j == p) {
                    p = i;
                }
                exchange(i, j);
            }
            ++i;
            --j;
        } while (i <= j);
        // The scans have crossed, so lo to j and i to hi do not overlap and can be sorted
        // separately.
        if (lo < j) sort(lo, j);
        if (i < hi) sort(i, hi);
    }

  private:
    char* entry(int position) {
        return entries_ + static_cast<std::size_t>(position) * kEntryWidth;
    }
    int compare(int a, int b) {
        return CompareSortKeys({entry(a), kEntryWidth}, {entry(b), kEntryWidth});
    }
    void exchange(int a, int b) {
        char* first = entry(a);
        char* second = entry(b);
        std::memcpy(spare_.data(), first, kEntryWidth);
        std::memcpy(first, second, kEntryWidth);
        std::memcpy(second, spare_.data(), kEntryWidth);
    }

    char* entries_;
    std::array<char, kEntryWidth> spare_{};
};

}  // namespace

int CompareSortKeys(std::string_view a, std::string_view b) {
    // Lengths are not checked: both views must reach at least 26 bytes.
    return std::memcmp(a.data() + kSortKeyColumns.offset, b.data() + kSortKeyColumns.offset,
                       kSortKeyColumns.width);
}

void SortEntryBlock(char* entries, int count) {
    if (count <= 1) return;
    EntrySorter(entries).sort(0, count - 1);
}

void SortEntries(DirectoryTable& table) {
    SortEntryBlock(table.slotData(kFirstEntrySlot), table.entryCount());
}

}  // namespace nuv
