#pragma once

#include <cstdint>
#include <string>

namespace nuv {

// The settings of NUV.CNF as the programs keep them in memory: the integers
// as 16-bit values, the text fields as strings without their padding.
struct Settings {
    int16_t ColorGeneral = 0;
    int16_t ColorHighlight = 0;
    int16_t ColorEdit = 0;
    int16_t ColorHeader = 0;
    int16_t ColorKeys = 0;
    int16_t ColorBar = 0;
    int16_t MatchCase = 0;
    int16_t Reserved1 = 0;
    int16_t LogCall = 0;
    int16_t ComPort = 0;
    int16_t ToneFreq = 0;
    int16_t Reserved2 = 0;
    int16_t SysTime = 0;
    int16_t HotKey = 0;
    std::string DirFile;
    std::string ModemInit;
    std::string AccessCode;
    std::string LDistCode;
    std::string DialCommand;
    std::string BaudRate;
    std::string LogType;

    friend bool operator==(const Settings&, const Settings&) = default;
};

struct ColorSet {
    int16_t general, highlight, edit, header, keys, bar;
};

// NUVC's made-up colours for colour displays.
constexpr ColorSet kColorSet{23, 27, 121, 121, 26, 121};
// NUVC's made-up colours for all other displays; also what the dialers use
// in place of the stored colours when started with /B.
constexpr ColorSet kMonochromeSet{7, 15, 112, 112, 15, 112};

void ApplyColorSet(Settings& settings, const ColorSet& colors);

// A flag toggle: -1 when it was 0, 0 otherwise.
constexpr int16_t Toggled(int16_t flag) {
    return flag == 0 ? -1 : 0;
}

// A colour slot of the settings (ColorGeneral, ColorBar, ...) as the
// attribute byte the screen routines take.
constexpr int Attribute(int16_t color) {
    return color & 0xFF;
}

}  // namespace nuv
