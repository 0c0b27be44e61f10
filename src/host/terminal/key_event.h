#pragma once

#include <cstdint>
#include <string>

#include "pc/key_strokes.h"

namespace pc {

// What a terminal reported: a key of the PC keyboard, a typed or pasted
// character, or one of the terminal's own replies.
enum class KeyEventType : uint8_t {
    Key,         // key holds the PC key (also a bare Shift, Ctrl or Alt)
    Character,   // codepoint holds the character
    PasteBegin,  // bracketed paste starts; the characters in it are marked pasted
    PasteEnd,
    FocusIn,
    FocusOut,
    KeyboardProtocol,  // reply to the progressive keyboard query; value holds the active flags
    DeviceAttributes,  // reply to the primary device attributes query
    ModeReport,        // reply to a private mode query (DECRQM); value holds the mode
    Unrecognised,      // bytes that mean no key here; kept only for their raw form
};

// Legacy terminal input reports a whole stroke (press and release at once);
// the progressive keyboard protocol reports presses, repeats and releases.
enum class KeyAction : uint8_t { Stroke, Press, Repeat, Release };

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl); higher bits
// (Super, Hyper, Meta, Caps Lock, Num Lock) have no PC equivalent.
constexpr Modifiers xtermModifiers(int parameter) {
    if (parameter < 1) return {};
    int bits = parameter - 1;
    return {(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0};
}

struct KeyEvent {
    KeyEventType type = KeyEventType::Unrecognised;
    KeyAction action = KeyAction::Stroke;
    PcKey key{};
    char32_t codepoint = 0;
    Modifiers modifiers{};
    // The terminal's own number for the key (progressive protocol), so that
    // a release can be matched with its press.
    uint32_t terminalKey = 0;
    bool pasted = false;
    int value = 0;
    // ModeReport: 1 set, 2 reset, 3 permanently set, 4 permanently reset, 0 unknown.
    int modeState = 0;
    // Exactly the bytes the terminal sent for this event.
    std::string raw;
};

}  // namespace pc
