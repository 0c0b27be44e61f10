#pragma once

#include <array>
#include <cstdint>

#include "console/dos_services.h"

namespace nuv {

// Where a copy of NUVR keeps what other copies and its own interrupt
// handlers must reach through machine memory. Every copy of one build uses
// the same offsets; a later copy finds a resident one by them.

// In the data segment, behind the DOS transfer area (which the program puts
// at the segment's start).
namespace resident_data {
constexpr uint16_t kResidentId = DosServices::kTransferSize;
constexpr int kResidentIdLength = 13;
constexpr uint16_t kResidentFlag = kResidentId + 0x10;  // 0, then non-zero for good
constexpr uint16_t kOwnPsp = kResidentId + 0x12;
constexpr uint16_t kCodeSegment = kResidentId + 0x14;  // recorded by ArmHotKey
constexpr uint16_t kStackTop = kResidentId + 0x16;     // recorded at program start
constexpr uint16_t kOwnStack = kResidentId + 0x18;     // non-zero while on the own stack
constexpr uint16_t kSavedDta = kResidentId + 0x1A;     // offset, segment
constexpr uint16_t kSavedPsp = kResidentId + 0x1E;     // 0 when none
}  // namespace resident_data

// The interrupts the kernel hooks, in the order of the saved-vector table.
constexpr int kHookCount = 11;
constexpr std::array<uint8_t, kHookCount> kHookedVectors = {0x08, 0x09, 0x10, 0x13, 0x14, 0x16,
                                                            0x17, 0x21, 0x25, 0x26, 0x28};
// Hooked in this order, the keyboard last, so that no hot key is taken
// before the rest is in place.
constexpr std::array<uint8_t, kHookCount> kHookOrder = {0x08, 0x10, 0x13, 0x14, 0x16, 0x17,
                                                        0x21, 0x25, 0x26, 0x28, 0x09};
// Restored in this order, the keyboard first, so that a copy that can be
// taken apart only partly no longer pops up.
constexpr std::array<uint8_t, kHookCount> kUnhookOrder = {0x09, 0x08, 0x10, 0x13, 0x14, 0x16,
                                                          0x17, 0x21, 0x25, 0x26, 0x28};

constexpr int HookIndex(uint8_t vector) {
    for (int i = 0; i < kHookCount; ++i) {
        if (kHookedVectors[i] == vector) return i;
    }
    return -1;
}

// In the code segment: what the kernel sets when it is armed and a later
// copy reads to take it apart, and the addresses of the handlers. The flags
// and counters that change on every call live in the kernel object.
namespace kernel_data {
constexpr uint16_t kSavedVectors = 0x0080;  // 11 x (offset, segment); all ones: not hooked
constexpr uint16_t kInDosPointer = 0x00AC;  // offset, segment
constexpr uint16_t kPopUpEntry = 0x00B0;    // offset, segment
constexpr uint16_t kHotScan = 0x00B4;
constexpr uint16_t kHotMask = 0x00B5;

constexpr uint16_t kFirstHandler = 0x00E0;  // one per hooked vector, in table order
constexpr uint16_t kPopUpStay = 0x00F0;
constexpr uint16_t kCtrlBreakGuard = 0x00F1;

constexpr uint32_t kNotHooked = 0xFFFFFFFF;

constexpr uint16_t SavedVectorOffset(int index) {
    return static_cast<uint16_t>(kSavedVectors + 4 * index);
}
constexpr uint16_t HandlerOffset(int index) {
    return static_cast<uint16_t>(kFirstHandler + index);
}
}  // namespace kernel_data

static_assert(kernel_data::kSavedVectors + 4 * kHookCount <= kernel_data::kInDosPointer);
static_assert(kernel_data::kFirstHandler + kHookCount <= kernel_data::kPopUpStay);

}  // namespace nuv
