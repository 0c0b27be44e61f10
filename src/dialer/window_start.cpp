#include "dialer/window.h"

#include <string>

#include "dialer/banner.h"
#include "dialer/browse_loop.h"
#include "dialer/clock.h"
#include "dialer/dialer.h"
#include "dialer/startup.h"
#include "dialer/window_layout.h"
#include "pc/bios/bios_data_area.h"

namespace nuv {
namespace {

// The banner's frame becomes the window's: the decoration leaves the top
// border, the bar gets its markers and the list its first entry.
void BuildWindowFrame(Dialer& dialer) {
    int general = Attribute(dialer.settings.ColorGeneral);
    dialer.screen.PrintAt(std::string(11, cp437::kHorizontal), kTopBorderRow, 47, general);
    dialer.screen.PrintAt(std::string(1, cp437::kRightMarker), kBarRow, 2, general);
    dialer.screen.PrintAt(std::string(1, cp437::kLeftMarker), kBarRow, 79, general);
    ShowList(dialer, 1);
}

void StatusLine(Dialer& dialer) {
    ShowDirName(dialer);
    ShowFlags(dialer);
    KeyLine(dialer);
}

// Takes the clock off when the scope it guards ends. It may reach DOS, so
// what it throws goes on (as it would from the end of the stay itself).
struct ClockOffAtExit {
    Dialer& dialer;
    ~ClockOffAtExit() noexcept(false) { ClockOff(dialer); }
};

void WaitForAnyKeyWithoutReading(Dialer& dialer) {
    pc::Machine& machine = dialer.dos.machine();
    uint16_t tail = machine.peek16({pc::bda::kSegment, pc::bda::kKeyboardTail});
    machine.poke16({pc::bda::kSegment, pc::bda::kKeyboardHead}, tail);
    for (;;) {
        pc::Registers regs;
        regs.setAh(0x01);
        machine.interrupt(0x16, regs);
        if (!regs.zero()) return;
    }
}

}  // namespace

void ClockOn(Dialer& dialer) {
    if (dialer.settings.SysTime != 0) {
        SetClock(dialer, kTitleRow, kClockColumn, Attribute(dialer.settings.ColorHeader), 1);
    }
}

void ClockOff(Dialer& dialer) {
    if (dialer.settings.SysTime != 0) SetClock(dialer, kTitleRow, kClockColumn, 0, 0);
}

void PutScreenBack(Dialer& dialer) {
    Screen& screen = dialer.screen;
    const WindowState& window = dialer.window;
    screen.LocateCursor(window.cursorRow, window.cursorColumn);
    screen.CursorOn();
    screen.SetCursorShape(window.cursorShape.start, window.cursorShape.end);
    RestoreWindow(dialer, window.UnderScreen);
}

void BuildWindow(Dialer& dialer) {
    TitleBar(dialer, 1);
    dialer.screen.PaintBox(kTitleRow, 3, kTitleRow, 8, kProgramNameAttribute, -1);
    StatusLine(dialer);
    BuildWindowFrame(dialer);
}

void StartStay(Dialer& dialer) {
    bool resident = dialer.profile.kind == DialerKind::Resident;
    if (resident) ClockOn(dialer);
    RunInitModem(dialer);
    if (!resident) ShowMode(dialer, "View");
    if (dialer.settings.LogCall != 0) WriteLogHeader(dialer);
}

void RunNonResidentWindow(Dialer& dialer) {
    Screen& screen = dialer.screen;
    WindowState& window = dialer.window;

    CursorShape shape = screen.GetCursorShape();
    if (shape.start > 13) shape.start = 0;
    window.cursorShape = shape;
    window.cursorRow = screen.CursorRow();
    window.cursorColumn = screen.CursorColumn();
    SaveWindow(dialer, window.UnderScreen);
    screen.CursorOff();

    DrawBanner(dialer);
    WaitForAnyKeyWithoutReading(dialer);

    TitleBar(dialer, 13);
    StatusLine(dialer);
    {
        // However the stay ends, also when the program ends early, the
        // tick vector goes back.
        ClockOffAtExit clockOff{dialer};
        ClockOn(dialer);
        GroupD(dialer);
        BuildWindowFrame(dialer);
        StartStay(dialer);
        RunBrowseLoop(dialer);
        RunResetModemOnLeave(dialer);
    }
    PutScreenBack(dialer);
}

}  // namespace nuv
