#include "console/keyboard.h"

namespace nuv {

namespace {
constexpr uint8_t kKeyboardBios = 0x16;
constexpr uint8_t kReadKey = 0x00;
constexpr uint8_t kKeyReady = 0x01;

bool KeyWaiting(pc::Machine& machine) {
    pc::Registers r;
    r.setAh(kKeyReady);
    machine.interrupt(kKeyboardBios, r);
    return !r.zero();
}
}  // namespace

KeyCode KeyCodeOf(uint16_t biosWord) {
    uint8_t character = static_cast<uint8_t>(biosWord);
    if (character != 0) return character;
    return static_cast<KeyCode>(-(biosWord >> 8));
}

KeyCode ReadKey(pc::Machine& machine) {
    pc::Registers r;
    r.setAh(kReadKey);
    machine.interrupt(kKeyboardBios, r);
    return KeyCodeOf(r.ax);
}

KeyCode GetKey(pc::Machine& machine) {
    // Keys typed while the program was busy are not meant for this question.
    while (KeyWaiting(machine)) ReadKey(machine);
    return ReadKey(machine);
}

}  // namespace nuv
