#pragma once

#include <string_view>

#include "entries/directory_table.h"

namespace nuv {

// Sorts the entries (slots 4 to LastSlot - 3) in place by their sort keys,
// compared byte by byte as unsigned values, with no case folding. The order
// of entries with equal keys is the one this particular quicksort gives, so
// the same directory always sorts the same way.
void SortEntries(DirectoryTable& table);

// The same over `count` entries of 74 characters, one after the other.
void SortEntryBlock(char* entries, int count);

// Below zero, zero or above zero as entry a's sort key (columns 7 to 26)
// is below, equal to or above entry b's, compared as unsigned bytes.
int CompareSortKeys(std::string_view a, std::string_view b);

}  // namespace nuv
