#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "entries/entry_format.h"

namespace nuv {

// Three blank slots on each side of the entries; slot 0 holds none.
constexpr int kFirstEntrySlot = 4;
constexpr int kResidentSlots = 107;     // NUVR: 100 entries
constexpr int kNonResidentSlots = 807;  // NUVN: 800 entries

// The telephone directory in memory: one block of 74-character slots.
// Entries occupy slots 4 to LastSlot - 3; a slot that never held an entry is
// NUL-filled. Moving entries never allocates.
class DirectoryTable {
  public:
    explicit DirectoryTable(int slotCount);

    int slotCount() const { return slotCount_; }
    // Highest value LastSlot may take (106 or 806).
    int maxLastSlot() const { return slotCount_ - 1; }
    // Most entries the table holds (100 or 800).
    int capacity() const { return slotCount_ - 7; }
    int entryCount() const { return LastSlot - 6; }

    // The 74 characters of a slot.
    std::string_view slot(int s) const;
    char* slotData(int s);
    // Stores text in a slot, cut after 74 characters or padded with spaces.
    void setSlot(int s, std::string_view text);
    void fillSlot(int s, char c);

    // Every slot back to NUL bytes, no entries, first entry current, unchanged.
    void clear();

    // Editor's Add: slots `at` to LastSlot - 1 move down by one in one block
    // move, LastSlot grows by one and slot `at` becomes 74 spaces. Returns
    // false (and changes nothing) when the table is full.
    bool insertEntry(int at);
    // Editor's Delete: slots at + 1 to LastSlot move up by one in one block
    // move and LastSlot shrinks by one.
    void deleteEntry(int at);

    int16_t LastSlot = 6;
    int16_t CurrentEntry = kFirstEntrySlot;
    int16_t DirectoryChanged = 0;
    std::string DirPath;  // full path of the loaded file; where SaveDirectory writes
    std::string DirFile;  // its bare name, e.g. "NEW.DIR"
    // The file at DirPath exists but could not be read, or holds more
    // entries than the table: saving the table over it would destroy
    // entries the table never held.
    bool LoadFailed = false;

  private:
    int slotCount_;
    std::vector<char> slots_;
};

}  // namespace nuv
