#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "console/screen.h"
#include "dialer/window_layout.h"
#include "pc/far_ptr.h"

namespace nuv {

struct Dialer;

// Rows 15 to 25 of an 80-column screen, with room to spare for NUVN's
// 960-cell buffers.
constexpr int kScreenBufferCells = 960;
using ScreenBuffer = std::array<uint16_t, kScreenBufferCells>;

// The title-bar clock, run from the user timer tick while the window shows.
struct ClockState {
    uint16_t screenOffset = 0;  // (row - 1) * 160 + (column - 1) * 2, page 0
    uint8_t attribute = 0;
    uint8_t displayKind = 0;  // 0 unknown, 1 mono, 2 colour with retrace wait, 3 colour
    uint16_t textSegment = 0;
    uint8_t hours = 0, minutes = 0, seconds = 0;
    uint8_t countdown = 0;  // ticks left before the next one-second step
    std::array<char, 11> text{};
    bool installed = false;
    pc::FarPtr previousVector;  // the user tick vector borrowed while installed
};

// The modem side of the window. The dialing code plugs its routines in; an
// empty command does nothing.
struct ModemCommands {
    std::function<void(Dialer&)> InitModem;
    std::function<void(Dialer&)> DialCurrentEntry;
    std::function<void(Dialer&)> ResetModemOnLeave;
};

// How the browse loop was left.
enum class LeaveKey { None, Esc, F10 };

// The window's part of a dialer copy: list state, screen buffers, the
// cursor it found, the clock and the modem commands.
struct WindowState {
    int16_t NextTop = 0;    // slot after the one on row 23 after the last ShowList
    int16_t ListShown = 0;  // -1 after every ShowList; search clears and tests it

    ScreenBuffer UnderScreen{};  // the screen under the window while it shows
    ScreenBuffer KeySave{};      // the window as it was before the current key
    ScreenBuffer DialSave{};     // the window while a number is dialled
    bool restoreFlag = false;    // put KeySave back after the current key
    LeaveKey leave = LeaveKey::None;

    int cursorRow = 1, cursorColumn = 1;  // where the cursor was before the window
    CursorShape cursorShape{};            // its shape; a start line above 13 kept as 0

    // The program's code segment: the clock binds its tick handler there.
    uint16_t codeSegment = 0;
    ClockState clock;
    ModemCommands modem;
};

}  // namespace nuv
