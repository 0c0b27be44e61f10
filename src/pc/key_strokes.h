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
constexpr PcKey kRightCtrl{0x1D, true}, kRightAlt{0x38, true};
constexpr PcKey kCapsLock{0x3A}, kNumLock{0x45}, kScrollLock{0x46};
constexpr PcKey kF1{0x3B}, kF10{0x44}, kF11{0x57}, kF12{0x58};
constexpr PcKey kHome{0x47, true}, kUp{0x48, true}, kPgUp{0x49, true}, kLeft{0x4B, true};
constexpr PcKey kRight{0x4D, true}, kEnd{0x4F, true}, kDown{0x50, true}, kPgDn{0x51, true};
constexpr PcKey kIns{0x52, true}, kDel{0x53, true};
// The keypad: without Num Lock its digits are the cursor keys, on the grey
// keys' make codes without the prefix.
constexpr PcKey kKeypad7{0x47}, kKeypad8{0x48}, kKeypad9{0x49}, kKeypadMinus{0x4A};
constexpr PcKey kKeypad4{0x4B}, kKeypad5{0x4C}, kKeypad6{0x4D}, kKeypadPlus{0x4E};
constexpr PcKey kKeypad1{0x4F}, kKeypad2{0x50}, kKeypad3{0x51};
constexpr PcKey kKeypad0{0x52}, kKeypadPoint{0x53}, kKeypadStar{0x37};
constexpr PcKey kKeypadEnter{0x1C, true}, kKeypadSlash{0x35, true};
constexpr PcKey functionKey(int n) {
    return n <= 10 ? PcKey{static_cast<uint8_t>(kF1.make + n - 1)}
                   : PcKey{static_cast<uint8_t>(kF11.make + n - 11)};
}
// The keypad key of a digit 0..9.
constexpr PcKey keypadDigit(int digit) {
    constexpr PcKey kDigits[10] = {kKeypad0, kKeypad1, kKeypad2, kKeypad3, kKeypad4,
                                   kKeypad5, kKeypad6, kKeypad7, kKeypad8, kKeypad9};
    return kDigits[digit];
}
constexpr bool isKeypadMake(uint8_t make) {
    return make >= kKeypad7.make && make <= kKeypadPoint.make;
}
}  // namespace pc_key

// The byte sent before a grey key's make or break code, the one before the
// Pause key's sequence, and the bit that turns a make code into its break code.
constexpr uint8_t kExtendedPrefix = 0xE0;
constexpr uint8_t kPausePrefix = 0xE1;
constexpr uint8_t kBreakBit = 0x80;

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
