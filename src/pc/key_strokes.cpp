#include "pc/key_strokes.h"

#include <array>
#include <cctype>
#include <string>

#include "pc/bios/key_translation.h"

namespace pc {

std::vector<uint8_t> pressScanCodes(PcKey key) {
    if (key.extended) return {0xE0, key.make};
    return {key.make};
}

std::vector<uint8_t> releaseScanCodes(PcKey key) {
    uint8_t brk = static_cast<uint8_t>(key.make | 0x80);
    if (key.extended) return {0xE0, brk};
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
    if (mods.shift) append(releaseScanCodes(pc_key::kLeftShift));
    if (mods.alt) append(releaseScanCodes(pc_key::kLeftAlt));
    if (mods.ctrl) append(releaseScanCodes(pc_key::kLeftCtrl));
    return out;
}

namespace {
// The keys worth searching when mapping a character or BIOS word back to a key.
std::vector<PcKey> allKeys() {
    std::vector<PcKey> keys;
    for (uint8_t code = 0x01; code <= 0x58; ++code) {
        if (code == 0x1D || code == 0x2A || code == 0x36 || code == 0x38 || code == 0x3A ||
            code == 0x45 || code == 0x46)
            continue;
        bool grey = code == 0x47 || code == 0x48 || code == 0x49 || code == 0x4B || code == 0x4D ||
                    code == 0x4F || code == 0x50 || code == 0x51 || code == 0x52 || code == 0x53;
        keys.push_back({code, grey});
    }
    return keys;
}

constexpr std::array<Modifiers, 4> kModifierOrder{
    {{}, {true, false, false}, {false, true, false}, {false, false, true}}};
}  // namespace

std::optional<std::pair<PcKey, Modifiers>> keyForCharacter(uint8_t character) {
    for (const Modifiers& mods : kModifierOrder) {
        for (PcKey key : allKeys()) {
            if (key.extended) continue;
            if (key.make >= 0x47 && key.make <= 0x53) continue;  // keypad: prefer the main keys
            uint16_t word = translateKey(key.make, key.extended, mods);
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
            uint16_t plain = (word & 0xFF) == 0xE0 ? (word & 0xFF00) : word;
            if (word == wanted || plain == wanted) return std::pair{key, mods};
        }
    }
    return std::nullopt;
}

std::optional<std::pair<PcKey, Modifiers>> parseKeyName(std::string_view name) {
    Modifiers mods;
    for (;;) {
        auto plus = name.find('+');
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
        if (n >= 1 && n <= 12) return std::pair{pc_key::functionKey(n), mods};
    }
    if (name.size() == 1) {
        auto found = keyForCharacter(static_cast<uint8_t>(name[0]));
        if (!found) return std::nullopt;
        if (mods.alt || mods.ctrl) {
            // Alt+C means the C key with Alt, whatever case was written.
            found->second.shift = false;
        }
        found->second.alt |= mods.alt;
        found->second.ctrl |= mods.ctrl;
        found->second.shift |= mods.shift;
        return found;
    }
    return std::nullopt;
}

}  // namespace pc
