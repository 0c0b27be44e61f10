/*
 * Prints seven lines of key help over the list and waits for a key. The text is built once for
 * each dialer kind at program start, so the pointer from HelpLines stays valid while the program
 * runs. ShowHelpScreen prints the lines in the general colour first and then paints the key names
 * over them, so that order has to stay.
 */
#include "dialer/help_screen.h"

#include <array>

#include "console/keyboard.h"
#include "dialer/dialer.h"
#include "dialer/status_line.h"
#include "dialer/window_layout.h"

namespace nuv {
namespace {

// "│" separates the three columns of each help line.
std::string Columns(std::string_view left, std::string_view middle, std::string_view right) {
    // Nothing is padded here: each piece must already have its column's full width, or the bars
    // will not line up from row to row.
    std::string line(left);
    line += cp437::kVertical;
    line += middle;
    line += cp437::kVertical;
    line += right;
    return line;
}

std::array<HelpLine, kHelpLineCount> MakeHelpLines(DialerKind kind) {
    // Only the F10 and Esc texts depend on the kind. Both variants are 28 characters long, which
    // keeps the third column in place.
    bool resident = kind == DialerKind::Resident;
    std::string_view exitText =
        resident ? " F10 : Exit to DOS / App.   " : " F10 : Exit to DOS          ";
    std::string_view escText =
        resident ? " Esc : Exit to DOS / App.   " : " Esc : Exit to DOS          ";
    return {{
        {17, 3, Columns("F1 : Display Help Screen     ", exitText, " Up   : Prev.Rc. ")},
        {18, 3,
         Columns("F2 : Load Directory File     ", " Rtn : Dial Current Number  ",
                 " Down : Next Rc. ")},
        {19, 3, Columns("F3 : Search for Initials     ", escText, " PgUp : Screen Up")},
        {20, 2,
         Columns(" F4 : Search for Text         ", " A-Z : Jump to first Record ",
                 " PgDn : Screen Dn ")},
        {21, 3,
         Columns("F5 : Toggle Case Sensitivity ", "       starting with letter ",
                 " Home : First Rc.")},
        {22, 3,
         Columns("F6 : Toggle Log Function     ", "       key pressed          ",
                 " End  : Last Rc. ")},
        {23, 3,
         Columns("F7 : Edit Current Record     ", "                            ",
                 " Tab  : Next Col.")},
    }};
}

const std::array<HelpLine, kHelpLineCount> kResidentHelp = MakeHelpLines(DialerKind::Resident);
const std::array<HelpLine, kHelpLineCount> kNonResidentHelp =
    MakeHelpLines(DialerKind::NonResident);

}  // namespace

const HelpLine* HelpLines(DialerKind kind) {
    return kind == DialerKind::Resident ? kResidentHelp.data() : kNonResidentHelp.data();
}

void ShowHelpScreen(Dialer& dialer) {
    Screen& screen = dialer.screen;
    int general = Attribute(dialer.settings.ColorGeneral);
    int keys = Attribute(dialer.settings.ColorKeys);
    ShowMode(dialer, "Help");
    const HelpLine* lines = HelpLines(dialer.profile.kind);
    for (int i = 0; i < kHelpLineCount; ++i) {
        screen.PrintAt(lines[i].text, lines[i].row, lines[i].column, general);
    }
    screen.PaintBox(17, 3, 23, 4, keys, -1);    // F1 to F7
    // Lines start in column 3 and the left piece is 29 wide, so the bar is in column 32, a blank
    // in 33 and the key name in 34 to 36. Rows 21 to 23 name no key in this column.
    screen.PaintBox(17, 34, 20, 36, keys, -1);  // F10, Rtn, Esc, A-Z
    screen.PaintBox(17, 63, 23, 66, keys, -1);  // Up to Tab
    screen.PaintBox(kKeyLineRow, 1, kKeyLineRow, 63, general, -1);
    GetKey(dialer.screen.machine());
}

}  // namespace nuv
