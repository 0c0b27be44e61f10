#pragma once

#include <array>
#include <string_view>

namespace nuv {

enum class DialerKind { Resident, NonResident };  // NUVR, NUVN

// What differs between the two dialers at start-up.
struct DialerProfile {
    DialerKind kind;
    std::string_view ResidentId;   // "NUVr  vr.1.10" / "NUVn  vr.1.10"
    std::string_view programName;  // "NUVr" / "NUVn", as the banner's title shows it
    std::string_view notice;       // rights notice: 57 characters (NUVR), 58 (NUVN)
    std::array<std::string_view, 9> syntaxLines;
    std::string_view missingConfigMessage;
    int slotCount;  // directory table slots: 107 / 807
};

const DialerProfile& ResidentProfile();     // NUVR
const DialerProfile& NonResidentProfile();  // NUVN
const DialerProfile& ProfileFor(DialerKind kind);

}  // namespace nuv
