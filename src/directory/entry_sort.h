#pragma once

#include "directory/directory_table.h"

namespace nuv {

// Entry columns 7 to 26: the first 20 characters of the name.
constexpr int kSortKeyOffset = 6;
constexpr int kSortKeyWidth = 20;

// Sorts the entries (slots 4 to LastSlot - 3) in place by their sort keys,
// compared byte by byte as unsigned values, with no case folding. The order
// of entries with equal keys is the one this particular quicksort gives, so
// the same directory always sorts the same way.
void SortEntries(DirectoryTable& table);

}  // namespace nuv
