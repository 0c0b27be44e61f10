/*
 * Sorts the table's entries in place with a recursive quicksort. SortEntries turns the entry count
 * into a range of positions, and the sorter compares keys and swaps whole entries directly in the
 * table's slots.
 */
#include "directory/entry_sort.h"

#include <array>
#include <cstring>

namespace nuv {
namespace {

class EntrySorter {
  public:
    explicit EntrySorter(DirectoryTable& table) : table_(table) {}

    // Positions 0 to n - 1 are slots 4 to 4 + n - 1. The pivot is followed
    // through the exchanges, so the entry at position p is always the pivot.
    void sort(int lo, int hi) {
        if (lo == hi) return;
        int i = lo;
        int j = hi;
        int p = (lo + hi) / 2;
        do {
            while (compare(i, p) < 0 && i < hi) ++i;
            while (compare(j, p) > 0 && j > lo) --j;
            if (i > j) break;
            // When both scans stop on the same position there is nothing to swap, and memcpy must
            // not copy an entry onto itself.
            if (i < j) {
                if (i == p) {
                    p = j;
                } else if (j == p) {
                    p = i;
                }
                exchange(i, j);
            }
            // Stepping past the pair just handled guarantees progress even when both keys equal
            // the pivot's.
            ++i;
            --j;
        } while (i <= j);
        if (lo < j) sort(lo, j);
        if (i < hi) sort(i, hi);
    }

  private:
    const char* key(int position) {
        return table_.slotData(kFirstEntrySlot + position) + kSortKeyOffset;
    }
    int compare(int a, int b) { return std::memcmp(key(a), key(b), kSortKeyWidth); }
    void exchange(int a, int b) {
        char* first = table_.slotData(kFirstEntrySlot + a);
        char* second = table_.slotData(kFirstEntrySlot + b);
        std::memcpy(spare_.data(), first, kEntryWidth);
        std::memcpy(first, second, kEntryWidth);
        std::memcpy(second, spare_.data(), kEntryWidth);
    }

    DirectoryTable& table_;
    std::array<char, kEntryWidth> spare_{};
};

}  // namespace

void SortEntries(DirectoryTable& table) {
    int count = table.entryCount();
    // sort stops only on lo == hi, so an empty table, which would give it 0 and -1, has to be
    // turned away here.
    if (count <= 1) return;
    EntrySorter(table).sort(0, count - 1);
}

}  // namespace nuv
