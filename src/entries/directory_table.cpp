/*
 * Keeps the slots in one contiguous buffer, slot s starting at byte s * kEntryWidth, so that
 * adding or removing an entry is one memmove. Slot numbers are used as given and must lie within
 * the table.
 */
#include "entries/directory_table.h"

#include <algorithm>
#include <cstring>

namespace nuv {

DirectoryTable::DirectoryTable(int slotCount)
    : slotCount_(slotCount), slots_(static_cast<std::size_t>(slotCount) * kEntryWidth, '\0') {}

std::string_view DirectoryTable::slot(int s) const {
    return {slots_.data() + static_cast<std::size_t>(s) * kEntryWidth, kEntryWidth};
}

char* DirectoryTable::slotData(int s) {
    return slots_.data() + static_cast<std::size_t>(s) * kEntryWidth;
}

void DirectoryTable::setSlot(int s, std::string_view text) {
    char* target = slotData(s);
    std::size_t length = std::min<std::size_t>(text.size(), kEntryWidth);
    std::memcpy(target, text.data(), length);
    std::memset(target + length, ' ', kEntryWidth - length);
}

void DirectoryTable::fillSlot(int s, char c) {
    std::memset(slotData(s), c, kEntryWidth);
}

void DirectoryTable::clear() {
    std::fill(slots_.begin(), slots_.end(), '\0');
    LastSlot = 6;
    CurrentEntry = kFirstEntrySlot;
    DirectoryChanged = 0;
}

bool DirectoryTable::insertEntry(int at) {
    if (LastSlot >= maxLastSlot()) return false;
    // With LastSlot 6 and at 4, slots 4 and 5 move to 5 and 6, and the new entry is slot 4.
    std::memmove(slotData(at + 1), slotData(at),
                 static_cast<std::size_t>(LastSlot - at) * kEntryWidth);
    ++LastSlot;
    fillSlot(at, ' ');
    return true;
}

void DirectoryTable::deleteEntry(int at) {
    // The range includes slot LastSlot, so the blank slots after the entries move up too.
    std::memmove(slotData(at), slotData(at + 1),
                 static_cast<std::size_t>(LastSlot - at) * kEntryWidth);
    --LastSlot;
}

}  // namespace nuv
