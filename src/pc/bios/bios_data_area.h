#pragma once

#include <cstdint>

#include "pc/memory.h"

namespace pc::bda {

// The BIOS data area at segment 40h: offsets of the fields the machine keeps.
constexpr uint16_t kSegment = 0x0040;
constexpr uint16_t kSerialPorts = 0x00;  // four words: COM1..COM4 base addresses
constexpr uint16_t kEquipment = 0x10;
constexpr uint16_t kMemorySize = 0x13;  // KiB of conventional memory
constexpr uint16_t kShiftFlags = 0x17;  // 01 right Shift, 02 left Shift, 04 Ctrl, 08 Alt
constexpr uint16_t kShiftFlags2 = 0x18;
constexpr uint16_t kAltKeypad = 0x19;  // the number typed so far with Alt on the keypad
constexpr uint16_t kKeyboardHead = 0x1A;
constexpr uint16_t kKeyboardTail = 0x1C;
constexpr uint16_t kKeyboardBuffer = 0x1E;  // default ring, 16 words
constexpr uint16_t kVideoMode = 0x49;
constexpr uint16_t kColumns = 0x4A;
constexpr uint16_t kPageSize = 0x4C;
constexpr uint16_t kPageOffset = 0x4E;
constexpr uint16_t kCursorPositions = 0x50;  // 8 pages: column byte, row byte
constexpr uint16_t kCursorEndLine = 0x60;
constexpr uint16_t kCursorStartLine = 0x61;
constexpr uint16_t kActivePage = 0x62;
constexpr uint16_t kCrtcPort = 0x63;
constexpr uint16_t kModeControl = 0x65;
constexpr uint16_t kTickCount = 0x6C;
constexpr uint16_t kMidnightFlag = 0x70;
constexpr uint16_t kKeyboardBufferStart = 0x80;
constexpr uint16_t kKeyboardBufferEnd = 0x82;
constexpr uint16_t kRowsMinusOne = 0x84;
constexpr uint16_t kCharacterHeight = 0x85;
constexpr uint16_t kEgaMiscInfo = 0x87;
constexpr uint16_t kKeyboardStatus3 = 0x96;  // bit 1: last code was E0h

constexpr uint32_t kTicksPerDay = 0x1800B0;  // 1,573,040: where the BIOS wraps at midnight

constexpr uint32_t linear(uint16_t offset) {
    return (kSegment << 4) + offset;
}

// The keyboard buffer is a ring of words from its start offset up to its
// end, read at the head and written at the tail; one slot always stays
// free, so that head == tail means empty.
inline uint16_t nextKeyboardSlot(const Memory& mem, uint16_t slot) {
    uint16_t next = static_cast<uint16_t>(slot + 2);
    if (next >= mem.read16(linear(kKeyboardBufferEnd))) {
        next = mem.read16(linear(kKeyboardBufferStart));
    }
    return next;
}
inline bool keyboardBufferFull(const Memory& mem) {
    return nextKeyboardSlot(mem, mem.read16(linear(kKeyboardTail))) ==
           mem.read16(linear(kKeyboardHead));
}

}  // namespace pc::bda
