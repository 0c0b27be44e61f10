/*
 * Turns a key press into the 16-bit word that the keyboard service hands to programs, scan code
 * high and character low. A table built at compile time holds the words for each make code, and
 * translateKey picks one by the modifiers and lock keys, with separate rules for keys that came
 * after E0h. It keeps no state, and a result of 0 tells the caller to store nothing.
 */
#include "pc/bios/key_translation.h"

#include <array>

#include "pc/key_strokes.h"

namespace pc {

namespace {

// Columns: plain, Shift, Ctrl, Alt. 0 means the combination gives no key.
struct KeyRow {
    // Each column is a whole key word, not just a character: 1E61h is key 1Eh giving "a". A low
    // byte of 0 means the key has no character.
    uint16_t plain, shift, ctrl, alt;
};

// Indexed by make code up to 58h; codes not set below stay 0 and give no key.
constexpr std::array<KeyRow, 0x59> kTable = [] {
    std::array<KeyRow, 0x59> t{};
    auto set = [&](int code, uint16_t p, uint16_t s, uint16_t c, uint16_t a) {
        t[code] = {p, s, c, a};
    };
    set(0x01, 0x011B, 0x011B, 0x011B, 0x0100);
    set(0x02, 0x0231, 0x0221, 0x0000, 0x7800);
    set(0x03, 0x0332, 0x0340, 0x0300, 0x7900);
    set(0x04, 0x0433, 0x0423, 0x0000, 0x7A00);
    set(0x05, 0x0534, 0x0524, 0x0000, 0x7B00);
    set(0x06, 0x0635, 0x0625, 0x0000, 0x7C00);
    set(0x07, 0x0736, 0x075E, 0x071E, 0x7D00);
    set(0x08, 0x0837, 0x0826, 0x0000, 0x7E00);
    set(0x09, 0x0938, 0x092A, 0x0000, 0x7F00);
    set(0x0A, 0x0A39, 0x0A28, 0x0000, 0x8000);
    set(0x0B, 0x0B30, 0x0B29, 0x0000, 0x8100);
    set(0x0C, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200);
    set(0x0D, 0x0D3D, 0x0D2B, 0x0000, 0x8300);
    set(0x0E, 0x0E08, 0x0E08, 0x0E7F, 0x0E00);
    set(0x0F, 0x0F09, 0x0F00, 0x9400, 0xA500);
    const char* row1 = "qwertyuiop";
    // The character is worked out from the small letter: "q" is 71h, less 32 is "Q", less 96 is
    // the control code 11h. So key 10h gets 1071h, 1051h, 1011h and, with Alt, 1000h.
    for (int i = 0; i < 10; ++i) {
        int code = 0x10 + i;
        uint16_t sc = static_cast<uint16_t>(code << 8);
        char c = row1[i];
        set(code, sc | c, sc | (c - 32), sc | (c - 96), sc);
    }
    set(0x1A, 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00);
    set(0x1B, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00);
    set(0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00);
    const char* row2 = "asdfghjkl";
    for (int i = 0; i < 9; ++i) {
        int code = 0x1E + i;
        uint16_t sc = static_cast<uint16_t>(code << 8);
        char c = row2[i];
        set(code, sc | c, sc | (c - 32), sc | (c - 96), sc);
    }
    set(0x27, 0x273B, 0x273A, 0x0000, 0x2700);
    set(0x28, 0x2827, 0x2822, 0x0000, 0x2800);
    set(0x29, 0x2960, 0x297E, 0x0000, 0x2900);
    set(0x2B, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00);
    const char* row3 = "zxcvbnm";
    for (int i = 0; i < 7; ++i) {
        int code = 0x2C + i;
        uint16_t sc = static_cast<uint16_t>(code << 8);
        char c = row3[i];
        set(code, sc | c, sc | (c - 32), sc | (c - 96), sc);
    }
    set(0x33, 0x332C, 0x333C, 0x0000, 0x3300);
    set(0x34, 0x342E, 0x343E, 0x0000, 0x3400);
    set(0x35, 0x352F, 0x353F, 0x0000, 0x3500);
    set(0x37, 0x372A, 0x372A, 0x9600, 0x3700);
    set(0x39, 0x3920, 0x3920, 0x3920, 0x3920);
    // Each modifier has a run of ten scan codes of its own: F1 gives 3B00h, 5400h, 5E00h and
    // 6800h, F10 gives 4400h, 5D00h, 6700h and 7100h.
    for (int i = 0; i < 10; ++i) {
        int code = 0x3B + i;
        set(code, static_cast<uint16_t>(code << 8), static_cast<uint16_t>((0x54 + i) << 8),
            static_cast<uint16_t>((0x5E + i) << 8), static_cast<uint16_t>((0x68 + i) << 8));
    }
    // Keypad: the plain column is the cursor function; digits come with Num Lock.
    set(0x47, 0x4700, 0x4737, 0x7700, 0x0000);
    set(0x48, 0x4800, 0x4838, 0x8D00, 0x0000);
    set(0x49, 0x4900, 0x4939, 0x8400, 0x0000);
    set(0x4A, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00);
    set(0x4B, 0x4B00, 0x4B34, 0x7300, 0x0000);
    set(0x4C, 0x4C00, 0x4C35, 0x8F00, 0x0000);
    set(0x4D, 0x4D00, 0x4D36, 0x7400, 0x0000);
    set(0x4E, 0x4E2B, 0x4E2B, 0x9000, 0x4E00);
    set(0x4F, 0x4F00, 0x4F31, 0x7500, 0x0000);
    set(0x50, 0x5000, 0x5032, 0x9100, 0x0000);
    set(0x51, 0x5100, 0x5133, 0x7600, 0x0000);
    set(0x52, 0x5200, 0x5230, 0x9200, 0x0000);
    set(0x53, 0x5300, 0x532E, 0x9300, 0x0000);
    set(0x57, 0x8500, 0x8700, 0x8900, 0x8B00);
    set(0x58, 0x8600, 0x8800, 0x8A00, 0x8C00);
    return t;
}();

bool isLetter(uint8_t code) {
    // These ranges must match the three letter rows of the table, or Caps Lock would act on the
    // wrong keys.
    return (code >= 0x10 && code <= 0x19) || (code >= 0x1E && code <= 0x26) ||
           (code >= 0x2C && code <= 0x32);
}

bool isKeypadCursor(uint8_t code) {
    // Minus and plus type the same whatever Num Lock says, so they are left out.
    return pc_key::isKeypadMake(code) && code != pc_key::kKeypadMinus.make &&
           code != pc_key::kKeypadPlus.make;
}

// Alt with the grey cursor keys gives codes of their own (97h.. range).
uint16_t greyAlt(uint8_t code) {
    // Each scan code is the make code plus 50h: Home, 47h, gives 97h and Del, 53h, gives A3h.
    switch (code) {
        case pc_key::kHome.make:
            return 0x9700;
        case pc_key::kUp.make:
            return 0x9800;
        case pc_key::kPgUp.make:
            return 0x9900;
        case pc_key::kLeft.make:
            return 0x9B00;
        case pc_key::kRight.make:
            return 0x9D00;
        case pc_key::kEnd.make:
            return 0x9F00;
        case pc_key::kDown.make:
            return 0xA000;
        case pc_key::kPgDn.make:
            return 0xA100;
        case pc_key::kIns.make:
            return 0xA200;
        case pc_key::kDel.make:
            return 0xA300;
        default:
            return 0;
    }
}

}  // namespace

uint16_t translateKey(uint8_t code, bool extended, Modifiers m, LockKeys locks) {
    // Make codes can go up to 7Fh, past the end of the table.
    if (code >= kTable.size()) return 0;
    const KeyRow& row = kTable[code];
    if (extended) {
        // The grey keys of the enhanced keyboard: marked with E0h as character.
        if (isKeypadCursor(code)) {
            if (m.alt) return greyAlt(code);
            // Shift and Num Lock play no part here, as grey keys never type digits. Ctrl with grey
            // Left turns 7300h into 73E0h.
            uint16_t word = m.ctrl ? row.ctrl : row.plain;
            return static_cast<uint16_t>((word & 0xFF00) | kGreyKeyMarker);
        }
        // Enter and slash share their make codes with the main keys, so here E0h stands in the
        // scan code half. For the older services readKeyWord turns E00Dh back into 1C0Dh.
        if (code == pc_key::kKeypadEnter.make) return m.alt ? 0xA600 : (m.ctrl ? 0xE00A : 0xE00D);
        if (code == pc_key::kKeypadSlash.make) return m.alt ? 0xA400 : (m.ctrl ? 0x9500 : 0xE02F);
        return 0;
    }
    // Alt is tested before Ctrl, so with both held the Alt column decides.
    if (m.alt) return row.alt;
    if (m.ctrl) return row.ctrl;
    // Shift reverses Num Lock: Home gives 4737h, the digit 7, with either one alone, and 4700h
    // with both or neither.
    if (isKeypadCursor(code)) return (locks.numLock != m.shift) ? row.shift : row.plain;
    bool shifted = m.shift;
    // Caps Lock and Shift cancel out on letters: "a" with both is 1E61h again. Other keys ignore
    // Caps Lock, so the 1 key still gives 0231h.
    if (isLetter(code) && locks.capsLock) shifted = !shifted;
    return shifted ? row.shift : row.plain;
}

}  // namespace pc
