/*
 * Draws the title bar and the key line as fixed texts, then overwrites single fields of them in
 * place. TitleBar leaves the path and indicator fields blank, so ShowDirName and ShowFlags have to
 * come after it. The field columns are constants that must agree with the lengths of the pieces
 * the bar is built from. The functions keep no state of their own and read the dialer's settings,
 * profile and table at each call.
 */
#include "dialer/status_line.h"

#include <string>

#include "console/text.h"
#include "dialer/dialer.h"
#include "dialer/window_layout.h"

namespace nuv {
namespace {

constexpr int kDirNameColumn = 19;
constexpr int kDirNameWidth = 34;
constexpr int kFlagsColumn = 69;
constexpr int kModeColumn = 74;

// Row 15 from column 13 on: "Dir :", the path field, the clock field, the
// two indicators and the mode word, each between separators.
std::string TitleBarFromColumn13() {
    // From column 13 the pieces put the separators at columns 54, 68 and 71 and end at column 80.
    // The path field starts at 19, the indicators at 69 and the mode word at 74, which the
    // constants above repeat.
    std::string bar = "Dir :";
    bar += std::string(36, ' ');
    bar += cp437::kVertical;
    bar += std::string(13, ' ');
    bar += cp437::kVertical;
    bar += "  ";
    bar += cp437::kVertical;
    bar += "  Load   ";
    return bar;
}

// The part before column 13 must be 12 characters long, which takes a program name of four: 3 + 4
// + 3 + 1 + 1.
std::string TitleBarWhole(std::string_view programName) {
    std::string bar = "   ";
    bar += programName;
    bar += "   ";
    bar += cp437::kVertical;
    bar += ' ';
    std::string rest = TitleBarFromColumn13();
    // The mode word starts 7 characters from the end: its four letters and three blanks.
    rest.replace(rest.size() - 7, 4, "View");
    return bar + rest;
}

std::string BrowseKeyLine() {
    std::string line = "  F1:Hlp  F2:Dir  F3:Ini  F4:Txt  F5:Case  F6:Log  F7:Edt ";
    line += cp437::kBulletOperator;
    line += " Rtn:Dial  Esc:Exit  ";
    return line;
}

struct ColumnRange {
    int first, last;
};
// Columns counted from 1 in the text of BrowseKeyLine; a change to that text moves them. The two
// F5 ranges {35, 36} and F6 {44, 45} are 9 apart, not 8, because "Case" has four letters.
constexpr ColumnRange kKeyNames[] = {{3, 4},   {11, 12}, {19, 20}, {27, 28}, {35, 36},
                                     {44, 45}, {52, 53}, {61, 63}, {71, 73}};

}  // namespace

void TitleBar(Dialer& dialer, int column) {
    std::string bar =
        column == 1 ? TitleBarWhole(dialer.profile.programName) : TitleBarFromColumn13();
    dialer.screen.PrintAt(bar, kTitleRow, column, Attribute(dialer.settings.ColorHeader));
}

void ShowMode(Dialer& dialer, std::string_view word) {
    std::string field(word.substr(0, 4));
    // Padding wipes what a longer word left behind.
    field.resize(4, ' ');
    dialer.screen.PrintAt(field, kTitleRow, kModeColumn, Attribute(dialer.settings.ColorHeader));
}

void ShowDirName(Dialer& dialer) {
    std::string_view path = dialer.table.DirPath;
    // The end of the path is kept because the file name is there: of 40 characters the first 6 are
    // dropped.
    if (path.size() > kDirNameWidth) path = path.substr(path.size() - kDirNameWidth);
    std::string field = LowerCopy(path);
    field.resize(kDirNameWidth, ' ');
    dialer.screen.PrintAt(field, kTitleRow, kDirNameColumn, Attribute(dialer.settings.ColorHeader));
}

void ShowFlags(Dialer& dialer) {
    std::string flags;
    flags += dialer.settings.MatchCase != 0 ? 'c' : cp437::kMiddleDot;
    flags += dialer.settings.LogCall != 0 ? 'l' : cp437::kMiddleDot;
    dialer.screen.PrintAt(flags, kTitleRow, kFlagsColumn, Attribute(dialer.settings.ColorHeader));
}

void KeyLine(Dialer& dialer) {
    dialer.screen.PrintAt(BrowseKeyLine(), kKeyLineRow, 1, Attribute(dialer.settings.ColorGeneral));
    // The colours go on after the text, since printing the line again would cover them.
    for (const ColumnRange& keyName : kKeyNames) HiLite(dialer, keyName.first, keyName.last);
}

void HiLite(Dialer& dialer, int first, int last) {
    dialer.screen.PaintBox(kKeyLineRow, first, kKeyLineRow, last,
                           Attribute(dialer.settings.ColorKeys), -1);
}

}  // namespace nuv
