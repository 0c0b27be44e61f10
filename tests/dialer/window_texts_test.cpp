/*
 * Checks the fixed texts around the dialer window without running a program: the banner lines, the
 * help lines for both dialers and the clock. The functions under test return or fill plain data,
 * so the tests can compare characters, widths and positions directly.
 */
#include <gtest/gtest.h>

#include "dialer/banner.h"
#include "dialer/clock.h"
#include "dialer/help_screen.h"
#include "support/golden_screen.h"

namespace nuv {
namespace {

// The single vertical line of the PC character set, code page 437.
constexpr char kVertical = '\xB3';

TEST(Banner, TitleLineIsProgramVersionAndNotice) {
    for (const DialerProfile* profile : {&NonResidentProfile(), &ResidentProfile()}) {
        auto lines = BannerLines(*profile);
        // Three blanks, a four-letter name and three blanks make 10 characters; the bar, the
        // version with its blanks, the second bar and a blank bring it to 22, where the notice
        // begins.
        std::string start = "   " + std::string(profile->programName) + "   " + kVertical +
                            " vr.1.10 " + kVertical + " ";
        EXPECT_EQ(lines[0].substr(0, 22), start);
        EXPECT_EQ(lines[0].substr(22), profile->notice);
    }
    // 22 plus a notice of 58 characters fills the row exactly; the resident notice is one shorter.
    EXPECT_EQ(BannerLines(NonResidentProfile())[0].size(), 80u);
    EXPECT_EQ(BannerLines(ResidentProfile())[0].size(), 79u);
}

TEST(Banner, BoxIsASingleLineFrameWithADecoratedTop) {
    auto lines = BannerLines(NonResidentProfile());
    // The raw string opens with a line break, so one is put in front of the banner text as well.
    EXPECT_EQ("\n" + nuvtest::Utf8Lines({lines.begin(), lines.end()}), R"(
   NUVn   │ vr.1.10 │ (c) 2026 the NUV developers -- free software, no warranty.
┌─────────────────────────────────────────────┌─────────┐──────────────────────┐
│                                             │  ▄▄▄▄▄  │                      │
│    NUVn  vr.1.10                            │ █▀▀▀▀▀█ │                      │
│                                             │ ▀ ▄█▄ ▀ │                      │
│    Telephone directory and modem dialer     │  █████  │                      │
│    for the PC text screen                   │  ▀▀▀▀▀  │                      │
│                                             └─────────┘                      │
│                                                                              │
└──────────────────────────────────────────────────────────────────────────────┘)");
}

TEST(HelpScreen, LinesCoverTheListRowsAndRow20TheMarkersToo) {
    for (DialerKind kind : {DialerKind::NonResident, DialerKind::Resident}) {
        const HelpLine* lines = HelpLines(kind);
        for (int i = 0; i < kHelpLineCount; ++i) {
            EXPECT_EQ(lines[i].row, 17 + i);
            // Ordinary lines cover columns 3 to 78. Row 20 runs from 2 to 79 because the bar's
            // markers stand in those two columns and would otherwise show through the help.
            int expectedWidth = lines[i].row == 20 ? 78 : 76;
            EXPECT_EQ(lines[i].column, lines[i].row == 20 ? 2 : 3);
            EXPECT_EQ(static_cast<int>(lines[i].text.size()), expectedWidth) << lines[i].row;
        }
    }
}

TEST(HelpScreen, ExitTextsDifferBetweenTheDialers) {
    const HelpLine* nuvn = HelpLines(DialerKind::NonResident);
    const HelpLine* nuvr = HelpLines(DialerKind::Resident);
    EXPECT_EQ(nuvn[0].text, std::string("F1 : Display Help Screen     ") + kVertical +
                                " F10 : Exit to DOS          " + kVertical + " Up   : Prev.Rc. ");
    EXPECT_EQ(nuvn[2].text, std::string("F3 : Search for Initials     ") + kVertical +
                                " Esc : Exit to DOS          " + kVertical + " PgUp : Screen Up");
    // The first column takes 29 characters and the bar one more, so the middle column starts at
    // offset 30 and is 28 wide.
    EXPECT_EQ(nuvr[0].text.substr(30, 28), " F10 : Exit to DOS / App.   ");
    EXPECT_EQ(nuvr[2].text.substr(30, 28), " Esc : Exit to DOS / App.   ");
    for (int i : {1, 3, 4, 5, 6}) EXPECT_EQ(nuvn[i].text, nuvr[i].text);
}

struct ClockTextCase {
    int hours, minutes, seconds;
    std::string text;
};

// The fixture holds no state and only carries the parameter type.
class ClockText : public ::testing::TestWithParam<ClockTextCase> {};

TEST_P(ClockText, ShowsTheTwelveHourForm) {
    const ClockTextCase& c = GetParam();
    ClockState clock;
    clock.hours = static_cast<uint8_t>(c.hours);
    clock.minutes = static_cast<uint8_t>(c.minutes);
    clock.seconds = static_cast<uint8_t>(c.seconds);
    FormatClockText(clock);
    // The length is given explicitly, so the whole buffer is compared and no terminating NUL is
    // needed.
    EXPECT_EQ(std::string(clock.text.data(), clock.text.size()), c.text);
}

// The cases sit at the turns of the twelve-hour clock: hour 0 shows as 12 am, 12 stays 12 but
// becomes pm, and 13 wraps to 01.
INSTANTIATE_TEST_SUITE_P(Times, ClockText,
                         ::testing::Values(ClockTextCase{0, 30, 0, "12:30:00 am"},
                                           ClockTextCase{1, 2, 3, "01:02:03 am"},
                                           ClockTextCase{11, 59, 59, "11:59:59 am"},
                                           ClockTextCase{12, 0, 5, "12:00:05 pm"},
                                           ClockTextCase{13, 0, 0, "01:00:00 pm"},
                                           ClockTextCase{23, 59, 59, "11:59:59 pm"}));

}  // namespace
}  // namespace nuv
