#include "resident/resident_dialer.h"

#include <string>

#include "dialer/banner.h"
#include "dialer/browse_loop.h"
#include "dialer/startup.h"
#include "dialer/window.h"
#include "dialer/window_layout.h"
#include "resident/install.h"

namespace nuv {
namespace {

constexpr int kBannerRows = 11;  // title, nine box lines and the row after them
constexpr int kHighestShapeStart = 13;

void PrintLine(DosServices& dos, const char* text) {
    dos.writeStandardOutput(std::string(text) + "\r\n");
}

// The banner through DOS, then its colours by the rows it landed on.
// Returns r, the cursor row after it.
int PrintBanner(ResidentDialer& resident) {
    Dialer& d = resident.dialer;
    Screen& screen = d.screen;
    auto lines = BannerLines(d.profile);
    std::string text = lines[0] + "\r\n";
    for (int i = 1; i < kBannerLines; ++i) text += lines[i];
    d.dos.writeStandardOutput(text);

    // Output that did not reach the screen (redirected to a file) leaves the
    // cursor where it was; the rows painted and kept must still be on screen.
    int r = std::max(screen.CursorRow(), kBannerRows);
    int header = Attribute(d.settings.ColorHeader);
    int general = Attribute(d.settings.ColorGeneral);
    screen.PaintBox(r - 10, 1, r - 9, 80, header, -1);
    screen.PaintBox(r - 10, 3, r - 9, 8, kProgramNameAttribute, -1);
    screen.PaintBox(r - 9, 1, r - 1, 80, general, -1);
    return r;
}

// The window is left (Esc or F10): its image kept for the next pop-up, the
// save question, the modem reset, the clock off and the screen given back.
void LeaveWindow(ResidentDialer& resident) {
    Dialer& d = resident.dialer;
    SaveWindow(d, resident.WindowImage);
    if (d.table.DirectoryChanged == -1) PromptFrame(d);
    AskSave(d);
    RunResetModemOnLeave(d);
    ClockOff(d);
    PutScreenBack(d);
}

bool IsTextMode(int mode) {
    return mode <= 4 || mode == 7;
}

}  // namespace

ResidentDialer::ResidentDialer(const pc::ProgramContext& context, pc::FarPtr transferArea)
    : dos(context.machine, transferArea),
      dialer(ResidentProfile(), dos),
      modem(dos, context.codeSegment),
      copy{dos, context.psp, context.codeSegment, context.dataSegment, context.dataParagraphs},
      kernel(copy) {
    dialer.window.codeSegment = context.codeSegment;
    PlugModemCommands(dialer, modem);
}

void RunResidentStartup(ResidentDialer& resident) {
    Dialer& d = resident.dialer;
    DosServices& dos = resident.dos;
    std::string_view id = d.profile.ResidentId;
    RecordProgramStart(resident.copy, id);
    resident.kernel.Reset();

    resident.FirstPopUp = -1;
    CursorShape shape = d.screen.GetCursorShape();
    if (shape.start > kHighestShapeStart) shape.start = 0;
    d.window.cursorShape = shape;

    GroupA(d);
    uint16_t found = IsResident(resident.copy, id);
    if (HasOption(d.startup.commandTail, "/U")) {
        if (found == 0) return PrintLine(dos, kNotResidentMessage);
        bool removed = UnloadResident(resident.copy, found, id) == -1;
        return PrintLine(dos, removed ? kUnloadedMessage : kUnableToUnloadMessage);
    }
    if (found != 0) return PrintLine(dos, kAlreadyLoadedMessage);
    if (GroupB(d)) return;
    if (!GroupC(d)) return;

    d.screen.CursorOff();
    int r = PrintBanner(resident);
    GroupD(d);
    d.screen.SaveBox(r - 10, 1, r, 80, resident.WindowImage, -1);
    d.screen.CursorOn();

    uint16_t hotKey = static_cast<uint16_t>(d.settings.HotKey);
    resident.kernel.ArmHotKey(hotKey, id, [&resident] { PopUpStay(resident); });
    GoResident(resident.copy, id);
}

void PopUpStay(ResidentDialer& resident) {
    Dialer& d = resident.dialer;
    Screen& screen = d.screen;
    WindowState& window = d.window;

    if (!IsTextMode(screen.VideoModeInfo().mode)) {
        ErrorBeep(d);
        return resident.kernel.PopDown();
    }
    // The observer first: a host that mirrors a terminal into video memory
    // brings it up to date there, before anything of it is read.
    if (resident.popUpObserver) resident.popUpObserver(true);
    window.cursorRow = screen.CursorRow();
    window.cursorColumn = screen.CursorColumn();
    SaveWindow(d, window.UnderScreen);
    screen.CursorOff();
    RestoreWindow(d, resident.WindowImage);
    try {
        if (resident.FirstPopUp != 0) {
            BuildWindow(d);
            resident.FirstPopUp = 0;
        }
        StartStay(d);
        RunBrowseLoop(d);
    } catch (...) {
        // Whatever ends the interrupted program under the window, the tick
        // vector goes back.
        ClockOff(d);
        throw;
    }
    LeaveWindow(resident);
    if (resident.popUpObserver) resident.popUpObserver(false);
    resident.kernel.PopDown();
}

}  // namespace nuv
