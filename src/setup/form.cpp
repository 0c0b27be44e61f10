/*
 * Draws the setup form in layers: fixed text first, then colours painted over parts of it, then
 * the field values and the hot key. FormLines builds the text alone, without touching the screen,
 * and DrawForm puts each line at its row. Positions are tied together by hand: the spans here and
 * the table in field_table.h repeat columns that follow from the text, so moving a word in a line
 * means changing them too.
 */
#include "setup/form.h"

#include "console/cp437.h"
#include "setup/field_table.h"
#include "setup/hot_key.h"
#include "setup/list_fields.h"
#include "setup/number_field.h"
#include "setup/yes_no_field.h"

namespace nuv {

namespace {

using cp437::kBottomLeft;
using cp437::kBottomRight;
using cp437::kHorizontal;
using cp437::kTopLeft;
using cp437::kTopRight;
using cp437::kVertical;
constexpr char kUpArrow = cp437::kArrowUp;
constexpr char kDownArrow = cp437::kArrowDown;

// Bright white on black, whatever ColorHeader holds.
constexpr int kNameAttribute = 15;

// A box line from its inner text, with "|" standing for the vertical line
// and "-" for the horizontal one.
std::string BoxLine(std::string_view inner) {
    // Each "|" and "-" is replaced, so an inner text cannot show either of them as itself.
    std::string line;
    for (char c : inner) {
        if (c == '|') {
            line += kVertical;
        } else if (c == '-') {
            line += kHorizontal;
        } else {
            line += c;
        }
    }
    return line;
}

std::string Border(char left, char right) {
    return std::string(1, left) + std::string(78, kHorizontal) + right;
}

// A stretch of one screen row, with 1-based columns and both ends included: {16, 4, 8} covers the
// five letters of "Color".
struct Span {
    int row;
    int first;
    int last;
};
constexpr Span kCaptions[] = {{16, 4, 8}, {16, 26, 32}, {16, 53, 57}, {23, 53, 58}};
// These columns follow from the key line: 18 blanks put the arrows at 19 and 20, and "Space" then
// falls on 29 to 33.
constexpr Span kKeyNames[] = {{25, 19, 20}, {25, 29, 33}, {25, 44, 45}, {25, 57, 59}};

}  // namespace

// Line i belongs on row kFormTop + i, so index 0 is row 14 and index 11 is row 25.
std::array<std::string, kFormLines> FormLines() {
    std::array<std::string, kFormLines> lines;
    std::string title = std::string("   NUVc   ") + kVertical + " vr.1.10 " + kVertical;
    title += kSetupNotice;
    // The parts take 10, 1, 9, 1 and 58 characters, 79 in all; the resize adds the last blank.
    title.resize(kFormWidth, ' ');
    lines[0] = title;
    lines[1] = Border(kTopLeft, kTopRight);
    const char* body[] = {
        "|  Color                 Options                    Modem                      |",
        "|  General    :       |  Sys.Time     :          |  Com Port   :               |",
        "|  Highlight  :       |  Log Call     :          |  Baud Rate  :               |",
        "|  Edit       :       |  Log Type     :          |  Dial Type  :               |",
        "|  Header     :       |  Tone Freq.   :       Hz |  Initialize :               |",
        "|  Bar        :       |  Access Code  :          |                             |",
        "|  Keys       :       |  L.Dist Code  :          |  -------------------------  |",
        "|                     |                          |  HotKey : Mask     Scan     |",
    };
    // The body fills indexes 2 to 9, rows 16 to 23. The dashes in its seventh line fall on row 22,
    // columns 53 to 77, right under the 25 cells of the ModemInit field.
    for (int i = 0; i < 8; ++i) lines[static_cast<std::size_t>(2 + i)] = BoxLine(body[i]);
    lines[10] = Border(kBottomLeft, kBottomRight);
    std::string keys(18, ' ');
    keys += kUpArrow;
    keys += kDownArrow;
    keys += ":Move   Space:Toggle   F2: HotKey   Esc:Exit";
    // The text ends at column 64; the blanks after it overwrite whatever stood on the rest of row
    // 25.
    keys.resize(kFormWidth, ' ');
    lines[11] = keys;
    return lines;
}

// Number fields go through ShowNumber, which is given the width in cells; the other kinds print
// their text as it is, neither padded nor cut here.
void ShowFieldValue(Setup& setup, int number) {
    const FormField& f = FieldAt(number);
    const Settings& s = setup.settings;
    Screen& screen = setup.screen;
    // Relies on normalAttribute, so StartSetup has to set it before the first call.
    auto show = [&](const std::string& text) {
        screen.PrintAt(text, f.row, f.column, setup.normalAttribute);
    };
    switch (f.kind) {
        case FieldKind::Number:
            ShowNumber(setup, NumberSetting(setup.settings, number), f.row, f.column, f.cells);
            break;
        case FieldKind::YesNo:
            show(std::string(1, YesNoText(number == field::kSysTime ? s.SysTime : s.LogCall)));
            break;
        case FieldKind::List:
            // The speed shows as stored here; only Space adds the blank after it.
            show(number == field::kBaudRate ? s.BaudRate : ListFieldText(s, number));
            break;
        case FieldKind::Code:
            show(number == field::kAccessCode ? s.AccessCode : s.LDistCode);
            break;
        case FieldKind::ModemInit:
            show(s.ModemInit);
            break;
    }
}

void DrawForm(Setup& setup) {
    Screen& screen = setup.screen;
    const Settings& s = setup.settings;
    int general = Attribute(s.ColorGeneral);
    int highlight = Attribute(s.ColorHighlight);
    auto lines = FormLines();
    screen.PrintAt(lines[0], kFormTop, 1, Attribute(s.ColorHeader));
    // Covers the four letters of the name and one blank on either side. It follows the PrintAt of
    // the title, which gives the whole row the header colour.
    screen.PaintBox(kFormTop, 3, kFormTop, 8, kNameAttribute, -1);
    for (int i = 1; i < kFormLines; ++i) {
        screen.PrintAt(lines[static_cast<std::size_t>(i)], kFormTop + i, 1, general);
    }
    // Painted after the lines are printed, since each PrintAt colours its full row in the general
    // attribute.
    for (const Span& span : kCaptions) {
        screen.PaintBox(span.row, span.first, span.row, span.last, highlight, -1);
    }
    for (const Span& span : kKeyNames) {
        screen.PaintBox(span.row, span.first, span.row, span.last, Attribute(s.ColorKeys), -1);
    }
    // Values come after the lines, whose blanks would otherwise erase them.
    for (int number = 2; number <= kFieldCount; ++number) ShowFieldValue(setup, number);
    ShowHotKey(setup);
}

}  // namespace nuv
