/*
 * Turns keys into scan code bytes and, the other way, finds the key behind a character, a BIOS
 * word or a written name. Both searches run translateKey over the candidate keys under each
 * modifier set in turn and take the first match, so the search order decides between keys that
 * give the same result. parseKeyName strips modifier prefixes, tries named and function keys, and
 * leaves a single character to keyForCharacter.
 */
#include "pc/key_strokes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "pc/bios/key_translation.h"

namespace pc {

std::vector<uint8_t> pressScanCodes(PcKey key) {
    if (key.extended) return {kExtendedPrefix, key.make};
    return {key.make};
}

std::vector<uint8_t> releaseScanCodes(PcKey key) {
    // Only the key's own byte gets the break bit, 1Ch becoming 9Ch; the prefix stays E0h.
    uint8_t brk = static_cast<uint8_t>(key.make | kBreakBit);
    if (key.extended) return {kExtendedPrefix, brk};
    return {brk};
}

std::vector<uint8_t> strokeScanCodes(PcKey key, Modifiers mods) {
    std::vector<uint8_t> out;
    auto append = [&](const std::vector<uint8_t>& codes) {
        out.insert(out.end(), codes.begin(), codes.end());
    };
    if (mods.ctrl) append(pressScanCodes(pc_key::kLeftCtrl));
    if (mods.alt) append(pressScanCodes(pc_key::kLeftAlt));
    if (mods.shift) append(pressScanCodes(pc_key::kLeftShift));
    append(pressScanCodes(key));
    append(releaseScanCodes(key));
    // Modifiers are released in the reverse of the order they were pressed, so the key lies inside
    // them all: Ctrl+Home gives 1D E0 47 E0 C7 9D.
    if (mods.shift) append(releaseScanCodes(pc_key::kLeftShift));
    if (mods.alt) append(releaseScanCodes(pc_key::kLeftAlt));
    if (mods.ctrl) append(releaseScanCodes(pc_key::kLeftCtrl));
    return out;
}

namespace {
// The keys worth searching when mapping a character or BIOS word back to a key.
std::vector<PcKey> allKeys() {
    std::vector<PcKey> keys;
    // Modifiers and locks type nothing by themselves.
    constexpr PcKey kSkipped[] = {pc_key::kLeftCtrl,  pc_key::kLeftShift, pc_key::kRightShift,
                                  pc_key::kLeftAlt,   pc_key::kCapsLock,  pc_key::kNumLock,
                                  pc_key::kScrollLock};
    // The keypad's cursor keys are searched as the grey keys of the same codes.
    constexpr PcKey kGrey[] = {pc_key::kHome,  pc_key::kUp,  pc_key::kPgUp, pc_key::kLeft,
                               pc_key::kRight, pc_key::kEnd, pc_key::kDown, pc_key::kPgDn,
                               pc_key::kIns,   pc_key::kDel};
    for (uint8_t code = pc_key::kEsc.make; code <= pc_key::kF12.make; ++code) {
        if (std::ranges::find(kSkipped, PcKey{code}) != std::end(kSkipped)) continue;
        // Codes found in kGrey enter the list only with the prefix, so 47h stands for grey Home
        // and not keypad 7, while 4Ah, 4Ch and 4Eh stay plain.
        bool grey = std::ranges::find(kGrey, PcKey{code, true}) != std::end(kGrey);
        keys.push_back({code, grey});
    }
    return keys;
}

// The fields are shift, ctrl, alt, so the order is bare, Shift, Ctrl, Alt. A key that needs no
// modifier is found first, and two modifiers together are not tried.
constexpr std::array<Modifiers, 4> kModifierOrder{
    {{}, {true, false, false}, {false, true, false}, {false, false, true}}};
}  // namespace

std::optional<std::pair<PcKey, Modifiers>> keyForCharacter(uint8_t character) {
    for (const Modifiers& mods : kModifierOrder) {
        for (PcKey key : allKeys()) {
            if (key.extended) continue;
            if (pc_key::isKeypadMake(key.make)) continue;  // keypad: prefer the main keys
            uint16_t word = translateKey(key.make, key.extended, mods);
            // The character is the low byte of the word; a word of 0 is no result and must not
            // match.
            if (word != 0 && (word & 0xFF) == character) return std::pair{key, mods};
        }
    }
    return std::nullopt;
}

std::optional<std::pair<PcKey, Modifiers>> keyForBiosWord(uint16_t wanted) {
    for (const Modifiers& mods : kModifierOrder) {
        for (PcKey key : allKeys()) {
            uint16_t word = translateKey(key.make, key.extended, mods);
            if (word == 0) continue;
            // The original read service turns E0h markers into 00h.
            uint16_t plain = (word & 0xFF) == kGreyKeyMarker ? (word & 0xFF00) : word;
            // A key whose word is 47E0h answers a search for 47E0h and for 4700h alike.
            if (word == wanted || plain == wanted) return std::pair{key, mods};
        }
    }
    return std::nullopt;
}

std::optional<std::pair<PcKey, Modifiers>> parseKeyName(std::string_view name) {
    Modifiers mods;
    for (;;) {
        auto plus = name.find('+');
        // A plus at the start or end is part of the key, not a separator: "Ctrl++" loses "Ctrl+"
        // and leaves "+".
        if (plus == std::string_view::npos || plus == 0 || plus + 1 >= name.size()) break;
        std::string prefix(name.substr(0, plus));
        for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (prefix == "ctrl") {
            mods.ctrl = true;
        } else if (prefix == "alt") {
            mods.alt = true;
        } else if (prefix == "shift") {
            mods.shift = true;
        } else {
            break;
        }
        name.remove_prefix(plus + 1);
    }
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::array<std::pair<std::string_view, PcKey>, 18> kNamed{{
        {"esc", pc_key::kEsc},
        {"backspace", pc_key::kBackspace},
        {"tab", pc_key::kTab},
        {"enter", pc_key::kEnter},
        {"space", pc_key::kSpace},
        {"home", pc_key::kHome},
        {"up", pc_key::kUp},
        {"pgup", pc_key::kPgUp},
        {"left", pc_key::kLeft},
        {"right", pc_key::kRight},
        {"end", pc_key::kEnd},
        {"down", pc_key::kDown},
        {"pgdn", pc_key::kPgDn},
        {"ins", pc_key::kIns},
        {"del", pc_key::kDel},
        {"insert", pc_key::kIns},
        {"delete", pc_key::kDel},
        {"return", pc_key::kEnter},
    }};
    for (auto& [n, key] : kNamed) {
        if (lower == n) return std::pair{key, mods};
    }
    if (lower.size() >= 2 && lower[0] == 'f' &&
        std::isdigit(static_cast<unsigned char>(lower[1]))) {
        int n = std::stoi(lower.substr(1));
        // F0 or F13 falls through and, being longer than one character, ends as no key.
        if (n >= 1 && n <= 12) return std::pair{pc_key::functionKey(n), mods};
    }
    if (name.size() == 1) {
        // The name goes in as written, not the lower-case copy, since "A" needs Shift and "a" does
        // not.
        auto found = keyForCharacter(static_cast<uint8_t>(name[0]));
        if (!found) return std::nullopt;
        if (mods.alt || mods.ctrl) {
            // Alt+C means the C key with Alt, whatever case was written.
            found->second.shift = false;
        }
        // Prefixes are merged after Shift was cleared, so "Alt+C" gives Alt alone but
        // "Alt+Shift+C" keeps its Shift.
        found->second.alt |= mods.alt;
        found->second.ctrl |= mods.ctrl;
        found->second.shift |= mods.shift;
        return found;
    }
    return std::nullopt;
}

}  // namespace pc
