/*
 * Each event is resolved to a target, a key with the modifiers it needs or a series of keypad
 * digits, and the scan codes are then written around whatever modifiers the user already holds.
 * Two pieces of state last between calls: the modifier keys reported down, in order of arrival,
 * and the key made for each terminal key number. Presses fill both and releases empty them, so
 * events must be encoded in the order they arrive. Releasing everything sends the outstanding
 * breaks and clears both. The key naming at the end uses none of this state.
 */
#include "host/terminal/scan_code_encoder.h"

#include <algorithm>

#include "host/terminal/cp437.h"

namespace pc {

namespace {

// Ctrl or Alt on either side, or a Shift; a Shift code after E0h is a fake
// shift the keyboard adds around grey keys, not a modifier.
bool isModifierKey(PcKey key) {
    return key.make == pc_key::kLeftCtrl.make || key.make == pc_key::kLeftAlt.make ||
           key == pc_key::kLeftShift || key == pc_key::kRightShift;
}

// Expects a key that passed isModifierKey: whatever is neither Ctrl nor Alt counts as Shift. The
// fields are in the order shift, ctrl, alt.
Modifiers modifierOf(PcKey key) {
    if (key.make == pc_key::kLeftCtrl.make) return {false, true, false};
    if (key.make == pc_key::kLeftAlt.make) return {false, false, true};
    return {true, false, false};
}

void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& codes) {
    out.insert(out.end(), codes.begin(), codes.end());
}

}  // namespace

// Left and right keys of one kind merge into a single flag, so the flag drops only when the last
// of them is released.
Modifiers ScanCodeEncoder::heldModifiers() const {
    Modifiers held;
    for (PcKey k : heldModifierKeys_) {
        Modifiers m = modifierOf(k);
        held.shift |= m.shift;
        held.ctrl |= m.ctrl;
        held.alt |= m.alt;
    }
    return held;
}

// Writes only the difference between the two states; a modifier set in both, or in neither,
// produces no codes. It leaves heldModifierKeys_ alone, since these changes are temporary and the
// user's fingers have not moved. With Right Shift held and a target without Shift, the first call
// breaks Right Shift and the call back to the held state makes it again.
void ScanCodeEncoder::changeModifiers(Modifiers from, Modifiers to,
                                      std::vector<uint8_t>& out) const {
    // A modifier the user holds is pressed and let go as that key (left or
    // right); one the combination needs is the left-hand key.
    auto keysOf = [&](bool Modifiers::*which, PcKey fallback) {
        // With both Shift keys down, both are returned, so both are broken and later both made
        // again.
        std::vector<PcKey> found;
        for (PcKey k : heldModifierKeys_) {
            if (modifierOf(k).*which) found.push_back(k);
        }
        if (found.empty()) found.push_back(fallback);
        return found;
    };
    auto make = [&](bool Modifiers::*which, PcKey fallback) {
        if (to.*which && !(from.*which)) {
            for (PcKey k : keysOf(which, fallback)) append(out, pressScanCodes(k));
        }
    };
    auto release = [&](bool Modifiers::*which, PcKey fallback) {
        if (from.*which && !(to.*which)) {
            for (PcKey k : keysOf(which, fallback)) append(out, releaseScanCodes(k));
        }
    };
    // Makes in the order Ctrl, Alt, Shift; breaks in the reverse order.
    make(&Modifiers::ctrl, pc_key::kLeftCtrl);
    make(&Modifiers::alt, pc_key::kLeftAlt);
    make(&Modifiers::shift, pc_key::kLeftShift);
    release(&Modifiers::shift, pc_key::kLeftShift);
    release(&Modifiers::alt, pc_key::kLeftAlt);
    release(&Modifiers::ctrl, pc_key::kLeftCtrl);
}

bool ScanCodeEncoder::targetOf(const KeyEvent& event, Target& target) const {
    if (event.type == KeyEventType::Key) {
        target.key = event.key;
        target.modifiers = event.modifiers;
        return true;
    }
    if (event.type != KeyEventType::Character) return false;
    auto byte = Cp437::fromUnicode(event.codepoint);
    if (!byte) return false;
    if (auto found = keyForCharacter(*byte)) {
        target.key = found->first;
        Modifiers m = found->second;
        // Ctrl and Alt apply on top of the character's own key; Shift only
        // when the character was not already shifted (a letter given in lower case).
        m.ctrl |= event.modifiers.ctrl;
        m.alt |= event.modifiers.alt;
        m.shift |= event.modifiers.shift;
        target.modifiers = m;
        return true;
    }
    // Code 0 has no keypad entry, so the event yields no codes.
    if (*byte == 0) return false;
    int value = *byte;
    std::vector<PcKey> digits;
    // Leading zeros are dropped but inner ones kept: 205 gives 2, 0, 5 and 7 gives just 7.
    for (int divisor : {100, 10, 1}) {
        if (value >= divisor || !digits.empty() || divisor == 1) {
            digits.push_back(pc_key::keypadDigit((value / divisor) % 10));
        }
    }
    target.keypadDigits = digits;
    // Alt alone must be down while the digits are typed, so the event's own modifiers are not
    // carried over.
    target.modifiers = {false, false, true};
    return true;
}

void ScanCodeEncoder::press(const Target& target, bool alsoRelease, std::vector<uint8_t>& out) {
    Modifiers held = heldModifiers();
    changeModifiers(held, target.modifiers, out);
    if (!target.keypadDigits.empty()) {
        for (PcKey digit : target.keypadDigits) {
            append(out, pressScanCodes(digit));
            append(out, releaseScanCodes(digit));
        }
        // Letting go of Alt is what types the character.
        append(out, releaseScanCodes(pc_key::kLeftAlt));
        // Alt has just been let go, so the way back starts from no modifiers. With Ctrl held the
        // whole run is Alt make, Ctrl break, the digits, Alt break, Ctrl make.
        changeModifiers(Modifiers{}, held, out);
        return;
    }
    append(out, pressScanCodes(target.key));
    if (alsoRelease) append(out, releaseScanCodes(target.key));
    // The modifiers return to the held state even when the key stays down. A press of a shifted
    // character with no Shift held gives Shift make, key make, Shift break; the key's own break
    // comes with the later release.
    changeModifiers(target.modifiers, held, out);
}

std::vector<uint8_t> ScanCodeEncoder::encode(const KeyEvent& event) {
    std::vector<uint8_t> out;
    if (event.type == KeyEventType::FocusOut) return releaseAll();
    if (event.type == KeyEventType::Key && isModifierKey(event.key) &&
        event.action != KeyAction::Stroke) {
        // A bare Shift, Ctrl or Alt reported by the progressive protocol.
        auto held = std::find(heldModifierKeys_.begin(), heldModifierKeys_.end(), event.key);
        if (event.action == KeyAction::Release) {
            if (held != heldModifierKeys_.end()) heldModifierKeys_.erase(held);
            append(out, releaseScanCodes(event.key));
        } else {
            // A repeat sends another make but is not recorded twice, so one release is enough to
            // forget the key.
            if (held == heldModifierKeys_.end()) heldModifierKeys_.push_back(event.key);
            append(out, pressScanCodes(event.key));
        }
        return out;
    }
    // A bare modifier given as a stroke is already over, so it is never recorded as held.
    if (event.type == KeyEventType::Key && isModifierKey(event.key)) {
        append(out, pressScanCodes(event.key));
        append(out, releaseScanCodes(event.key));
        return out;
    }
    if (event.action == KeyAction::Release) {
        // The break goes to the key that was made, found by the terminal's number, even if the
        // release event now describes another character. Without a record, a Key event breaks its
        // own key and a character gives nothing.
        auto it = pressed_.find(event.terminalKey);
        if (it != pressed_.end()) {
            append(out, releaseScanCodes(it->second));
            pressed_.erase(it);
        } else if (event.type == KeyEventType::Key) {
            append(out, releaseScanCodes(event.key));
        }
        return out;
    }
    Target target;
    if (!targetOf(event, target)) return out;
    bool stroke = event.action == KeyAction::Stroke;
    press(target, stroke, out);
    // Keypad entry has already broken all its digits, so there is nothing left to release. A
    // repeat stores its key again under the same number.
    if (!stroke && target.keypadDigits.empty()) pressed_[event.terminalKey] = target.key;
    return out;
}

// Ordinary keys are let go before the modifiers. Both records end up empty, so a second call
// returns no codes.
std::vector<uint8_t> ScanCodeEncoder::releaseAll() {
    std::vector<uint8_t> out;
    for (auto& [terminalKey, key] : pressed_) append(out, releaseScanCodes(key));
    pressed_.clear();
    for (PcKey key : heldModifierKeys_) append(out, releaseScanCodes(key));
    heldModifierKeys_.clear();
    return out;
}

std::string pcKeyName(PcKey key) {
    static const char* const kNames[pc_key::kF12.make + 1] = {
        "?",           "Esc",         "1",           "2",           "3",           "4",
        "5",           "6",           "7",           "8",           "9",           "0",
        "-",           "=",           "Backspace",   "Tab",         "Q",           "W",
        "E",           "R",           "T",           "Y",           "U",           "I",
        "O",           "P",           "[",           "]",           "Enter",       "Ctrl",
        "A",           "S",           "D",           "F",           "G",           "H",
        "J",           "K",           "L",           ";",           "'",           "`",
        "Left Shift",  "\\",          "Z",           "X",           "C",           "V",
        "B",           "N",           "M",           ",",           ".",           "/",
        "Right Shift", "Keypad *",    "Alt",         "Space",       "Caps Lock",   "F1",
        "F2",          "F3",          "F4",          "F5",          "F6",          "F7",
        "F8",          "F9",          "F10",         "Num Lock",    "Scroll Lock", "Keypad Home",
        "Keypad Up",   "Keypad PgUp", "Keypad -",    "Keypad Left", "Keypad 5",    "Keypad Right",
        "Keypad +",    "Keypad End",  "Keypad Down", "Keypad PgDn", "Keypad Ins",  "Keypad Del",
        "?",           "?",           "<>",          "F11",         "F12",
    };
    // The table is indexed by make code and ends at F12; a higher code would read past it.
    if (key.make > pc_key::kF12.make) return "?";
    std::string name = kNames[key.make];
    if (!key.extended) return name;
    // For these extended keys the table's name belongs to the key's plain twin, such as Enter or
    // Ctrl, so they are named here.
    switch (key.make) {
        case pc_key::kKeypadEnter.make:
            return "Keypad Enter";
        case pc_key::kKeypadSlash.make:
            return "Keypad /";
        case pc_key::kRightCtrl.make:
            return "Right Ctrl";
        case pc_key::kRightAlt.make:
            return "Right Alt";
        default:
            break;
    }
    // The prefix is seven characters long, so an extended Keypad Home becomes Home. Other extended
    // keys keep the plain name after E0.
    if (name.starts_with("Keypad ")) return name.substr(7);
    return "E0 " + name;
}

}  // namespace pc
