/*
 * Turns the 16-bit hot key setting into two hexadecimal texts for the form, and builds a new
 * setting from two key presses. ShowHotKey goes from the setting to the texts to the screen.
 * CaptureHotKey goes the other way, from scan codes to texts to the setting, which is written only
 * after both presses are in. Each capture leaves the keyboard interrupt masked, so ReleaseKeyboard
 * has to follow the second one.
 */
#include "setup/hot_key.h"

#include <cstdio>

#include "pc/key_strokes.h"
#include "setup/beep_tone.h"
#include "setup/scan_code_capture.h"

namespace nuv {

namespace {
constexpr int kHotKeyRow = 23;
constexpr int kMaskColumn = 67;
constexpr int kScanColumn = 76;

std::string HexText(unsigned value, int minimumDigits) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%0*X", minimumDigits, value);
    return buffer;
}

// The mask text a modifier key's press gives, or "" for any other key.
std::string MaskTextOf(uint8_t scanCode) {
    switch (scanCode) {
        case pc::pc_key::kRightShift.make:
            return "01";
        case pc::pc_key::kLeftShift.make:
            return "02";
        case pc::pc_key::kLeftCtrl.make:
            return "04";
        case pc::pc_key::kLeftAlt.make:
            return "08";
        default:
            return "";
    }
}

std::string CaptureMask(Setup& setup) {
    for (;;) {
        // A refused key is used up: the next round waits for a new press.
        std::string mask = MaskTextOf(ScanCodeCapture(setup));
        if (!mask.empty()) return mask;
        BeepTone(setup.machine());
    }
}

std::string CaptureScan(Setup& setup) {
    return HexText(ScanCodeCapture(setup), 2);
}

}  // namespace

HotKeyTexts HotKeyTextsOf(int16_t hotKey) {
    // The cast to uint16_t stops sign extension: -1 gives "FFFF", not eight digits.
    std::string digits = HexText(static_cast<uint16_t>(hotKey), 1);
    if (digits.size() < 2) return {"", "0" + digits};
    HotKeyTexts texts;
    texts.scan = digits.substr(digits.size() - 2);
    texts.mask = digits.substr(0, digits.size() - 2);
    // Example: 0239h gives the digits "239", so the scan text is "39" and the mask "2" becomes
    // "02".
    if (texts.mask.size() == 1) texts.mask = "0" + texts.mask;
    return texts;
}

void ShowHotKey(Setup& setup) {
    setup.hotKey = HotKeyTextsOf(setup.settings.HotKey);
    setup.screen.PrintAt(setup.hotKey.mask, kHotKeyRow, kMaskColumn, setup.normalAttribute);
    setup.screen.PrintAt(setup.hotKey.scan, kHotKeyRow, kScanColumn, setup.normalAttribute);
}

void CaptureHotKey(Setup& setup) {
    Screen& screen = setup.screen;
    screen.PaintBox(kHotKeyRow, kMaskColumn, kHotKeyRow, kMaskColumn + 1, setup.activeAttribute,
                    -1);
    setup.hotKey.mask = "  ";
    setup.hotKey.mask = CaptureMask(setup);
    screen.PrintAt(setup.hotKey.mask, kHotKeyRow, kMaskColumn, setup.normalAttribute);

    screen.PaintBox(kHotKeyRow, kScanColumn, kHotKeyRow, kScanColumn + 1, setup.activeAttribute,
                    -1);
    setup.hotKey.scan = CaptureScan(setup);
    screen.PrintAt(setup.hotKey.scan, kHotKeyRow, kScanColumn, setup.normalAttribute);
    ReleaseKeyboard(setup);

    // Mask "08" and scan "39" join to "0839", which is 0839h. CaptureMask returns no empty text
    // and HexText gives two digits for the scan code, so stoul has digits to read.
    unsigned value = std::stoul(setup.hotKey.mask + setup.hotKey.scan, nullptr, 16);
    setup.settings.HotKey = static_cast<int16_t>(static_cast<uint16_t>(value));
}

}  // namespace nuv
