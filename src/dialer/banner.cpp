/*
 * Builds the ten text lines of the dialer's title and box, and prints them. BannerLines only makes
 * strings from the profile; DrawBanner prints them with the colours from the settings. The
 * telephone's small frame comes from two places: its top edge is set into the box's top border,
 * and LogoRow supplies the rows below it to the body lines, so both must use the same columns.
 */
#include "dialer/banner.h"

#include "dialer/dialer.h"
#include "dialer/window_layout.h"

namespace nuv {
namespace {

constexpr int kBodyWidth = 76;
// Index 44 in the body is index 46 in the finished line, after the border and a blank. BannerLines
// puts the logo's top edge at that same 46, so the two move together.
constexpr std::size_t kLogoColumn = 44;  // in the body: screen column 47
constexpr int kNonResidentTitleWidth = 80;
constexpr int kResidentTitleWidth = 79;

using cp437::kFullBlock;
using cp437::kLowerHalf;
using cp437::kUpperHalf;

// A desk telephone, nine columns wide, inside the small frame that hangs
// from the top border.
std::string LogoRow(int row) {
    // Rows 0 to 4 need exactly nine characters here: with the two side borders they make the 11
    // columns that rows 5 and 6 also fill.
    std::string inner;
    switch (row) {
        case 0:
            inner = std::string("  ") + std::string(5, kLowerHalf) + "  ";
            break;
        case 1:
            inner = std::string(" ") + kFullBlock + std::string(5, kUpperHalf) + kFullBlock + " ";
            break;
        case 2:
            inner = std::string(" ") + kUpperHalf + " " + kLowerHalf + kFullBlock + kLowerHalf +
                    " " + kUpperHalf + " ";
            break;
        case 3:
            inner = std::string("  ") + std::string(5, kFullBlock) + "  ";
            break;
        case 4:
            inner = std::string("  ") + std::string(5, kUpperHalf) + "  ";
            break;
        default:
            break;
    }
    if (row == 5)
        return std::string(1, cp437::kBottomLeft) + std::string(9, cp437::kHorizontal) +
               cp437::kBottomRight;
    if (row > 5) return std::string(11, ' ');
    return std::string(1, cp437::kVertical) + inner + cp437::kVertical;
}

std::string BodyLine(int row, const DialerProfile& profile) {
    std::string text;
    switch (row) {
        case 1:
            text = std::string(profile.ResidentId);
            break;
        case 3:
            text = profile.kind == DialerKind::Resident ? "Resident telephone directory and dialer"
                                                        : "Telephone directory and modem dialer";
            break;
        case 4:
            text = "for the PC text screen";
            break;
        default:
            break;
    }
    // The text has 41 columns (44 less the indent of 3) before the resize cuts it; the longest one
    // above takes 39.
    std::string body = "   " + text;
    body.resize(kLogoColumn, ' ');
    body += LogoRow(row);
    body.resize(kBodyWidth, ' ');
    return std::string(1, cp437::kVertical) + " " + body + " " + cp437::kVertical;
}

std::string BorderLine(char left, char right) {
    return std::string(1, left) + std::string(78, cp437::kHorizontal) + right;
}

}  // namespace

std::array<std::string, kBannerLines> BannerLines(const DialerProfile& profile) {
    std::array<std::string, kBannerLines> lines;
    std::string title = "   ";
    title += profile.programName;
    title += "   ";
    title += cp437::kVertical;
    title += " vr.1.10 ";
    title += cp437::kVertical;
    title += ' ';
    title += profile.notice;
    // The parts before the notice take 22 columns with a four-letter program name, so a notice of
    // 57 fills 79 and one of 58 fills 80. Anything longer is cut here.
    title.resize(
        profile.kind == DialerKind::Resident ? kResidentTitleWidth : kNonResidentTitleWidth, ' ');
    lines[0] = title;

    std::string top = BorderLine(cp437::kTopLeft, cp437::kTopRight);
    // Eleven characters replace eleven, so the border stays 80 wide.
    top.replace(
        46, 11,
        std::string(1, cp437::kTopLeft) + std::string(9, cp437::kHorizontal) + cp437::kTopRight);
    lines[1] = top;
    for (int row = 0; row < 7; ++row) lines[2 + row] = BodyLine(row, profile);
    lines[9] = BorderLine(cp437::kBottomLeft, cp437::kBottomRight);
    return lines;
}

void DrawBanner(Dialer& dialer) {
    Screen& screen = dialer.screen;
    int header = Attribute(dialer.settings.ColorHeader);
    int general = Attribute(dialer.settings.ColorGeneral);
    auto lines = BannerLines(dialer.profile);
    screen.PrintAt(lines[0], kTitleRow, 1, header);
    // The name stands in columns 4 to 7; columns 3 to 8 add a blank on either side.
    screen.PaintBox(kTitleRow, 3, kTitleRow, 8, kProgramNameAttribute, -1);
    for (int i = 1; i < kBannerLines; ++i) screen.PrintAt(lines[i], kTitleRow + i, 1, general);
    std::string keyRow(80, ' ');
    // The prompt is 17 characters long, the same as the blanks it replaces, so the row keeps its
    // 80 columns.
    keyRow.replace(59, 17, "Press Any Key ...");
    screen.PrintAt(keyRow, kKeyLineRow, 1, general);
}

}  // namespace nuv
