/*
 * Finds, installs and removes the resident copy through the machine's memory. A copy's identifier
 * is plain until it goes resident and inverted afterwards, so a search for the inverted form
 * passes over copies that were merely loaded. Unloading restores the vectors before it frees
 * memory, since a vector left pointing into a freed block would run whatever is loaded there next.
 */
#include "resident/install.h"

#include "pc/dos/memory_arena.h"
#include "resident/resident_layout.h"

namespace nuv {
namespace {

using pc::MemoryArena;

bool SameIdentifier(pc::Machine& m, uint16_t segment, uint16_t ownSegment) {
    for (uint16_t i = 0; i < resident_data::kResidentIdLength; ++i) {
        uint16_t at = static_cast<uint16_t>(resident_data::kResidentId + i);
        if (m.peek8({segment, at}) != m.peek8({ownSegment, at})) return false;
    }
    return true;
}

// Puts the saved vectors back in the order given, keyboard first. Stops at
// a vector that no longer points at the resident handler.
bool RestoreVectors(pc::Machine& m, uint16_t residentCode) {
    for (uint8_t vector : kUnhookOrder) {
        int index = HookIndex(vector);
        pc::FarPtr saved{residentCode, kernel_data::SavedVectorOffset(index)};
        uint32_t previous = m.peek32(saved);
        // An entry already restored is skipped, so a call that stopped halfway can be repeated.
        if (previous == kernel_data::kNotHooked) continue;
        pc::FarPtr handler{residentCode, kernel_data::HandlerOffset(index)};
        pc::FarPtr table{0, static_cast<uint16_t>(vector * 4)};
        pc::FarPtr current{m.peek16({0, static_cast<uint16_t>(table.offset + 2)}), m.peek16(table)};
        if (current != handler) return false;
        // Interrupts stay off so that none is taken through a half-changed vector; the earlier
        // setting is then put back.
        bool wereOn = m.interruptsEnabled();
        m.cli();
        m.poke32(table, previous);
        m.poke32(saved, kernel_data::kNotHooked);
        if (wereOn) m.sti();
    }
    return true;
}

// Frees every block of the chain that the resident PSP owns.
bool FreeBlocksOf(ResidentCopy& copy, uint16_t residentPsp) {
    pc::Machine& m = copy.machine();
    uint16_t header = copy.dos.firstMemoryBlock();
    for (;;) {
        uint8_t signature = m.peek8({header, MemoryArena::kSignatureOffset});
        if (signature != MemoryArena::kMiddle && signature != MemoryArena::kLast) return false;
        uint16_t owner = m.peek16({header, MemoryArena::kOwnerOffset});
        uint16_t size = m.peek16({header, MemoryArena::kSizeOffset});
        if (owner == residentPsp && !copy.dos.freeBlock(static_cast<uint16_t>(header + 1))) {
            return false;
        }
        if (signature == MemoryArena::kLast) return true;
        // Header 2000h with size 0100h leads to 2101h; the 32-bit sum keeps an overflow visible.
        uint32_t next = header + 1u + size;
        if (next > 0xFFFF) return false;  // a chain running off the end of memory
        header = static_cast<uint16_t>(next);
    }
}

}  // namespace

uint16_t IsResident(ResidentCopy& copy, std::string_view) {
    pc::Machine& m = copy.machine();
    bool invert = !IsMarkedResident(copy);
    // An unmarked copy inverts its own identifier for the search and turns it back afterwards.
    if (invert) InvertIdentifier(m, copy.dataSegment);
    uint16_t found = 0;
    uint16_t first = copy.dos.firstMemoryBlock();
    // Steps one paragraph at a time and ends before this copy's own data segment, which would
    // match itself.
    for (uint32_t c = first + 1u; c < copy.dataSegment; ++c) {
        if (SameIdentifier(m, static_cast<uint16_t>(c), copy.dataSegment)) {
            found = static_cast<uint16_t>(c);
            break;
        }
    }
    if (invert) InvertIdentifier(m, copy.dataSegment);
    return found;
}

void GoResident(ResidentCopy& copy, std::string_view) {
    pc::Machine& m = copy.machine();
    InvertIdentifier(m, copy.dataSegment);
    m.poke16(copy.data(resident_data::kResidentFlag), 0xFFFF);
    // PSP, code, data and the stack at the data segment's top stay.
    uint32_t stackEnd = copy.dataSegment + static_cast<uint32_t>(copy.dataParagraphs);
    // Counted in paragraphs from the PSP: PSP 1000h, data at 1800h and 400h data paragraphs keep
    // 0C00h.
    copy.dos.keepProcess(0, static_cast<uint16_t>(stackEnd - copy.psp));
}

int16_t UnloadResident(ResidentCopy& copy, uint16_t& residentSegment, std::string_view) {
    pc::Machine& m = copy.machine();
    uint16_t residentCode = m.peek16({residentSegment, resident_data::kCodeSegment});
    if (!RestoreVectors(m, residentCode)) return 0;

    uint16_t residentPsp = m.peek16({residentSegment, resident_data::kOwnPsp});
    uint16_t ownPsp = copy.dos.getPsp();
    // The blocks are freed under their owner's PSP; the caller's comes back even when a free
    // fails.
    copy.dos.setPsp(residentPsp);
    bool freed = FreeBlocksOf(copy, residentPsp);
    // Back in plain form, the bytes left in freed memory no longer match a search.
    if (freed) InvertIdentifier(m, residentSegment);
    copy.dos.setPsp(ownPsp);
    return freed ? -1 : 0;
}

}  // namespace nuv
