/*
 * Shows the entry list and the prompts that take its place, and runs the save dialogue and the
 * modem hooks. ShowList sets CurrentEntry from the row it draws on the bar, so scrolling means
 * calling it with another top. Prompts overwrite the bar row without touching CurrentEntry, which
 * lets BackToView rebuild the same view afterwards.
 */
#include "dialer/window.h"

#include <string>

#include "config/settings.h"
#include "console/sound.h"
#include "dialer/dialer.h"
#include "dialer/window_layout.h"
#include "directory/directory_file.h"

namespace nuv {
namespace {

constexpr int kLineColumn = 3;
constexpr int kLineWidth = 76;
// Indent and text together fill the line: 7 + 69 = 76.
constexpr int kPromptIndent = 7;
constexpr int kPromptTextWidth = 69;
constexpr int kErrorBeepTicks = 2;

std::string SaveFailedMessage() {
    std::string text = "Directory Not Saved  ";
    text += cp437::kSolidSquare;
    text += "  Press Any Key";
    return text;
}

}  // namespace

// With top 1 the rows show slots 1 to 7, CurrentEntry becomes 4 and NextTop 8. The top is not
// checked here, so the caller has to keep it in range.
void ShowList(Dialer& dialer, int top) {
    DirectoryTable& table = dialer.table;
    for (int i = 0; i < kListRows; ++i) {
        int row = kFirstListRow + i;
        // A blank on each side brings a 74-character entry to the 76 columns of the line.
        std::string line = " ";
        line += table.slot(top + i);
        line += ' ';
        int16_t color = row == kBarRow ? dialer.settings.ColorBar : dialer.settings.ColorGeneral;
        dialer.screen.PrintAt(line, row, kLineColumn, Attribute(color));
    }
    table.CurrentEntry = static_cast<int16_t>(top + (kBarRow - kFirstListRow));
    dialer.window.NextTop = static_cast<int16_t>(top + kListRows);
    dialer.window.ListShown = -1;
}

void PromptLine(Dialer& dialer, std::string_view text) {
    std::string line(kPromptIndent, ' ');
    line += text.substr(0, kPromptTextWidth);
    line.resize(kLineWidth, ' ');
    dialer.screen.PrintAt(line, kBarRow, kLineColumn, Attribute(dialer.settings.ColorBar));
}

// The rules cover the list rows next to the bar, so the list has to be drawn again when the prompt
// is done.
void PromptFrame(Dialer& dialer) {
    std::string rule(kLineWidth, cp437::kHorizontal);
    int general = Attribute(dialer.settings.ColorGeneral);
    dialer.screen.PrintAt(rule, kBarRow - 1, kLineColumn, general);
    dialer.screen.PrintAt(rule, kBarRow + 1, kLineColumn, general);
    PromptLine(dialer, " ");
}

void BackToView(Dialer& dialer) {
    ShowMode(dialer, "View");
    // Takes back the 3 rows between the first list row and the bar: CurrentEntry 9 gives top 6,
    // and ShowList sets 9 again.
    ShowList(dialer, dialer.table.CurrentEntry - 3);
    KeyLine(dialer);
}

void ErrorBeep(Dialer& dialer) {
    Sound(dialer.dos.machine(), static_cast<uint16_t>(dialer.settings.ToneFreq), kErrorBeepTicks);
}

void ToggleMatchCase(Dialer& dialer) {
    dialer.settings.MatchCase = Toggled(dialer.settings.MatchCase);
    ShowFlags(dialer);
}

// The mode word stays "Save" on either result, so the caller has to set the next one.
bool SaveDirectoryInWindow(Dialer& dialer) {
    ShowMode(dialer, "Save");
    if (SaveDirectory(dialer.dos, dialer.table)) return true;
    ErrorBeep(dialer);
    PromptLine(dialer, SaveFailedMessage());
    // The key only holds the message on the screen; its value is dropped.
    GetKey(dialer.dos.machine());
    return false;
}

void AskSave(Dialer& dialer) {
    // Only the value -1 counts as changed; SaveDirectory sets the flag to 0 when it succeeds.
    if (dialer.table.DirectoryChanged != -1) return;
    PromptLine(dialer, "Save Directory (y/n) ?");
    // Any key that IsYes does not accept means no.
    if (IsYes(GetKey(dialer.dos.machine()))) SaveDirectoryInWindow(dialer);
    // NUVN asks once: what was not saved now is given up. NUVR keeps the
    // flag, so the question comes again at the next leave.
    if (dialer.profile.kind == DialerKind::NonResident) dialer.table.DirectoryChanged = 0;
}

// The box is 11 rows of 80 cells, 880 in all, which fits the 960 cells of a ScreenBuffer.
void SaveWindow(Dialer& dialer, ScreenBuffer& buffer) {
    dialer.screen.SaveBox(kWindowTop, 1, kWindowBottom, 80, buffer, -1);
}

void RestoreWindow(Dialer& dialer, const ScreenBuffer& buffer) {
    dialer.screen.RestoreBox(kWindowTop, 1, kWindowBottom, 80, buffer, -1);
}

// Calling an empty std::function throws, so each hook is tested before it is run.
void RunInitModem(Dialer& dialer) {
    if (dialer.window.modem.InitModem) dialer.window.modem.InitModem(dialer);
}

void RunDialCurrentEntry(Dialer& dialer) {
    if (dialer.window.modem.DialCurrentEntry) dialer.window.modem.DialCurrentEntry(dialer);
}

void RunResetModemOnLeave(Dialer& dialer) {
    if (dialer.window.modem.ResetModemOnLeave) dialer.window.modem.ResetModemOnLeave(dialer);
}

}  // namespace nuv
