#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "pc/event_loop.h"
#include "pc/key_strokes.h"
#include "pc/keyboard_controller.h"
#include "virtual/virtual_event_loop.h"

namespace pc {

// Scripted key strokes for tests: each stroke is typed when the program next
// waits for a key (and the previous stroke's scan codes have been taken), so
// type-ahead never piles up unless a test asks for it with typeAhead().
// wait() lets machine time pass while the program waits.
class ScriptedKeyboard : public VirtualInput {
  public:
    explicit ScriptedKeyboard(KeyboardController& controller) : controller_(controller) {}

    // "F1", "Enter", "Alt+C", "Ctrl+Home", "a", ...; aborts the test on an unknown name.
    ScriptedKeyboard& press(std::string_view keyName);
    // Each character of text as its own stroke.
    ScriptedKeyboard& type(std::string_view text);
    // The key that gives this BIOS character/scan-code pair.
    ScriptedKeyboard& pressBiosWord(uint16_t word);
    ScriptedKeyboard& scanCodes(std::vector<uint8_t> codes);
    // Sent at once when the program next waits for anything, not only a key.
    ScriptedKeyboard& typeAhead(std::string_view keyName);
    ScriptedKeyboard& wait(Nanos duration);

    bool empty() const { return items_.empty(); }

    Nanos due(Nanos now, WaitReason reason) override;
    void fire() override;
    bool exhausted() const override { return items_.empty() && controller_.idle(); }

  private:
    struct Item {
        std::vector<uint8_t> codes;
        Nanos waitFor = 0;
        bool anyWait = false;
        Nanos startedAt = -1;
    };
    KeyboardController& controller_;
    std::deque<Item> items_;
};

}  // namespace pc
