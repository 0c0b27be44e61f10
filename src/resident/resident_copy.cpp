/*
 * Keeps the record in a copy's data segment by which it is recognised: identifier, resident flag
 * and own segments. RecordProgramStart must run first, since it overwrites the whole identifier
 * and clears the flag. After that the flag and the inverted identifier bytes are tested
 * separately, each by its own function.
 */
#include "resident/resident_copy.h"

#include "resident/resident_layout.h"

namespace nuv {

void RecordProgramStart(ResidentCopy& copy, std::string_view residentId) {
    pc::Machine& m = copy.machine();
    for (int i = 0; i < resident_data::kResidentIdLength; ++i) {
        // A shorter identifier is filled up with zeros to 13 bytes, a longer one is cut.
        uint8_t c =
            i < static_cast<int>(residentId.size()) ? static_cast<uint8_t>(residentId[i]) : 0;
        m.poke8(copy.data(static_cast<uint16_t>(resident_data::kResidentId + i)), c);
    }
    m.poke16(copy.data(resident_data::kResidentFlag), 0);
    m.poke16(copy.data(resident_data::kOwnPsp), copy.psp);
    m.poke16(copy.data(resident_data::kCodeSegment), 0);
    // The stack lies at the top of the data segment, as the size rule of
    // GoResident assumes.
    uint32_t top = copy.dataParagraphs >= 0x1000 ? 0xFFFE : copy.dataParagraphs * 16u - 2;
    // 0x0800 paragraphs give 0x7FFE; from 0x1000 on the product no longer fits 16 bits, so the top
    // stays at 0xFFFE.
    m.poke16(copy.data(resident_data::kStackTop), static_cast<uint16_t>(top));
    m.poke16(copy.data(resident_data::kOwnStack), 0);
    m.poke32(copy.data(resident_data::kSavedDta), 0);
    m.poke16(copy.data(resident_data::kSavedPsp), 0);
}

// A second call undoes the first.
void InvertIdentifier(pc::Machine& machine, uint16_t dataSegment) {
    for (uint16_t i = 0; i < 2; ++i) {
        pc::FarPtr at{dataSegment, static_cast<uint16_t>(resident_data::kResidentId + i)};
        machine.poke8(at, static_cast<uint8_t>(~machine.peek8(at)));
    }
}

bool IsMarkedResident(ResidentCopy& copy) {
    return copy.machine().peek16(copy.data(resident_data::kResidentFlag)) != 0;
}

bool IsStillInverted(ResidentCopy& copy, std::string_view residentId) {
    pc::Machine& m = copy.machine();
    for (uint16_t i = 0; i < 2 && i < residentId.size(); ++i) {
        // The complement is computed as int; without the outer cast 0x4E would become a negative
        // number that no byte equals, instead of 0xB1.
        uint8_t inverted = static_cast<uint8_t>(~static_cast<uint8_t>(residentId[i]));
        if (m.peek8(copy.data(static_cast<uint16_t>(resident_data::kResidentId + i))) != inverted)
            return false;
    }
    return true;
}

}  // namespace nuv
