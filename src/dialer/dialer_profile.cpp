/*
 * Holds the constant texts and table sizes that set the two dialers apart, and hands them out by
 * reference.
 */
#include "dialer/dialer_profile.h"

#include "entries/directory_table.h"

namespace nuv {
namespace {

// The notices fill the banner's title line: 79 columns for NUVR, 80 for NUVN.
constexpr std::string_view kResidentNotice =
    "(c) 2026 the NUV developers - free software, no warranty.";
constexpr std::string_view kNonResidentNotice =
    "(c) 2026 the NUV developers -- free software, no warranty.";
// The banner puts 22 columns before the notice, so these lengths fill the title exactly: 22 + 57 =
// 79 and 22 + 58 = 80. A notice of another length stops the build here.
static_assert(kResidentNotice.size() == 57);
static_assert(kNonResidentNotice.size() == 58);

// The values follow the field order of DialerProfile, so a field added or moved there needs the
// same change in both profiles.
constexpr DialerProfile kResident{
    DialerKind::Resident,
    "NUVr  vr.1.10",
    "NUVr",
    kResidentNotice,
    {"", "NUVr  vr.1.10", kResidentNotice, "", "  Syntax : NUVR filename /option/option ...", "",
     "  /b  black & white display", "  /t  toggle system time display",
     "  /u  unload NUVr from memory"},
    "Config File NUV.CNF Not Found",
    kResidentSlots,
};

// The empty last syntax line stands where the resident profile has its /u option.
constexpr DialerProfile kNonResident{
    DialerKind::NonResident,
    "NUVn  vr.1.10",
    "NUVn",
    kNonResidentNotice,
    {"", "NUVn  vr.1.10", kNonResidentNotice, "", "  Syntax : NUVN filename /option/option ...", "",
     "  /b  force display to black & white", "  /t  toggle system time display", ""},
    "Configuration File NUV.CNF Not Found",
    kNonResidentSlots,
};

}  // namespace

// The profiles are static constants, so a Dialer can keep the reference for its whole life.
const DialerProfile& ResidentProfile() {
    return kResident;
}
const DialerProfile& NonResidentProfile() {
    return kNonResident;
}
const DialerProfile& ProfileFor(DialerKind kind) {
    return kind == DialerKind::Resident ? kResident : kNonResident;
}

}  // namespace nuv
