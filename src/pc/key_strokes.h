#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// A key of the PC/AT keyboard by its set-1 make code; grey keys of the
// enhanced keyboard (arrows, Home, End, PgUp, PgDn, Ins, Del, keypad Enter
// and /) are sent with the E0h prefix.
struct PcKey {
    uint8_t make = 0;
    bool extended = false;
    friend bool operator==(PcKey, PcKey) = default;
};

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    friend bool operator==(Modifiers, Modifiers) = default;
};

namespace pc_key {
constexpr PcKey kEsc{0x01}, kBackspace{0x0E}, kTab{0x0F}, kEnter{0x1C}, kSpace{0x39};
constexpr PcKey kLeftCtrl{0x1D}, kLeftShift{0x2A}, kRightShift{0x36}, kLeftAlt{0x38};
constexpr PcKey kF1{0x3B}, kF10{0x44}, kF11{0x57}, kF12{0x58};
constexpr PcKey kHome{0x47, true}, kUp{0x48, true}, kPgUp{0x49, true}, kLeft{0x4B, true};
constexpr PcKey kRight{0x4D, true}, kEnd{0x4F, true}, kDown{0x50, true}, kPgDn{0x51, true};
constexpr PcKey kIns{0x52, true}, kDel{0x53, true};
constexpr PcKey functionKey(int n) {
    return n <= 10 ? PcKey{static_cast<uint8_t>(0x3B + n - 1)}
                   : PcKey{static_cast<uint8_t>(0x57 + n - 11)};
}
}  // namespace pc_key

// The scan codes a keyboard sends for one press and release of key with the
// given modifiers held: modifier makes, the key's make and break, modifier breaks.
std::vector<uint8_t> strokeScanCodes(PcKey key, Modifiers mods = {});
std::vector<uint8_t> pressScanCodes(PcKey key);
std::vector<uint8_t> releaseScanCodes(PcKey key);

// The key and modifiers that type a code-page-437 character on a US keyboard
// (letters, digits, punctuation, Space, and the control characters of
// Enter, Esc, Tab and Backspace), if one does.
std::optional<std::pair<PcKey, Modifiers>> keyForCharacter(uint8_t character);

// The key and modifiers that make the BIOS deliver this character and scan
// code pair (for example 00h/3Bh for F1, 20h/39h for Alt+Space).
std::optional<std::pair<PcKey, Modifiers>> keyForBiosWord(uint16_t word);

// Parses names like "F1", "Enter", "Esc", "Down", "Ctrl+Home", "Alt+C",
// "Shift+Tab", "Space", or a single character "a".
std::optional<std::pair<PcKey, Modifiers>> parseKeyName(std::string_view name);

}  // namespace pc
