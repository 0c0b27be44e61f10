// NUVC's form as drawn at start, compared cell for cell with the form as it
// should look: characters and attributes of rows 14 to 25.

#include <gtest/gtest.h>

#include <string>

#include "setup/setup_rig.h"
#include "support/nuv_files.h"

namespace {

using nuvtest::AttributeLegend;
using nuvtest::SetupRig;

const std::string kDefaultForm =
    "   NUVc   │ vr.1.10 │ NUV configuration -- colours, options, modem, hot key     \n"
    "┌──────────────────────────────────────────────────────────────────────────────┐\n"
    "│  Color                 Options                    Modem                      │\n"
    "│  General    :  23   │  Sys.Time     :  Y       │  Com Port   :  Com?         │\n"
    "│  Highlight  :  27   │  Log Call     :  N       │  Baud Rate  :  1200         │\n"
    "│  Edit       :  121  │  Log Type     :  Both    │  Dial Type  :  Tone         │\n"
    "│  Header     :  121  │  Tone Freq.   :  200  Hz │  Initialize :               │\n"
    "│  Bar        :  121  │  Access Code  :          │                             │\n"
    "│  Keys       :  26   │  L.Dist Code  :          │  ─────────────────────────  │\n"
    "│                     │                          │  HotKey : Mask 08  Scan 39  │\n"
    "└──────────────────────────────────────────────────────────────────────────────┘\n"
    "                  ↑↓:Move   Space:Toggle   F2: HotKey   Esc:Exit                ";

// g General, h Highlight (captions and values), e Edit (the active field and,
// with the same value, the title line), W the program name's 15, k Keys.
const std::string kDefaultAttributes =
    "eeWWWWWWeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee\n"
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg\n"
    "ggghhhhhggggggggggggggggghhhhhhhgggggggggggggggggggghhhhhggggggggggggggggggggggg\n"
    "gggggggggggggggggeeeggggggggggggggggggggghgggggggggggggggggggggggghhhhgggggggggg\n"
    "ggggggggggggggggghhgggggggggggggggggggggghgggggggggggggggggggggggghhhhgggggggggg\n"
    "ggggggggggggggggghhhggggggggggggggggggggghhhhggggggggggggggggggggghhhhhggggggggg\n"
    "ggggggggggggggggghhhggggggggggggggggggggghhhgggggggggggggggggggggggggggggggggggg\n"
    "ggggggggggggggggghhhggggggggggggggggggggghhhhhhggggghggggggggggggggggggggggggggg\n"
    "ggggggggggggggggghhgggggggggggggggggggggghhhhhhggggggggggggggggggggggggggggggggg\n"
    "gggggggggggggggggggggggggggggggggggggggggggggggggggghhhhhhgggggggghhggggggghhggg\n"
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg\n"
    "ggggggggggggggggggkkggggggggkkkkkggggggggggkkgggggggggggkkkggggggggggggggggggggg";

// Lines first to last (1-based) of a text block.
std::string lines(const std::string& block, int first, int last) {
    std::string out;
    std::size_t at = 0;
    for (int line = 1; line <= last; ++line) {
        std::size_t end = block.find('\n', at);
        if (end == std::string::npos) end = block.size();
        if (line >= first) out += (out.empty() ? "" : "\n") + block.substr(at, end - at);
        at = end + 1;
    }
    return out;
}

TEST(SetupForm, DefaultFormOnAVgaColourDisplay) {
    SetupRig s;
    auto run = s.run();
    ASSERT_TRUE(run.inputExhausted);
    EXPECT_FALSE(s.configExists());  // nothing is written before Esc
    EXPECT_EQ(s.text(14, 25), kDefaultForm);
    AttributeLegend legend{{'g', 0x17}, {'h', 0x1B}, {'e', 0x79}, {'k', 0x1A}, {'W', 0x0F}};
    EXPECT_EQ(s.attributes(14, 25, legend), kDefaultAttributes);
    // Field 1's editor has the cursor on its first cell, in overwrite shape.
    pc::TextScreen screen = s.rig.screen();
    EXPECT_EQ(screen.cursorRow, 16);
    EXPECT_EQ(screen.cursorColumn, 17);
    EXPECT_EQ(screen.cursorStart, 6);
    EXPECT_EQ(screen.cursorEnd, 7);
}

TEST(SetupForm, DefaultFormOnACgaOffersTheMonochromeSet) {
    SetupRig s({.adapter = pc::AdapterKind::Cga});
    ASSERT_TRUE(s.run().inputExhausted);
    EXPECT_EQ(s.text(14, 16), lines(kDefaultForm, 1, 3));
    EXPECT_EQ(s.text(17, 22),
              "│  General    :  7    │  Sys.Time     :  Y       │  Com Port   :  Com?         │\n"
              "│  Highlight  :  15   │  Log Call     :  N       │  Baud Rate  :  1200         │\n"
              "│  Edit       :  112  │  Log Type     :  Both    │  Dial Type  :  Tone         │\n"
              "│  Header     :  112  │  Tone Freq.   :  200  Hz │  Initialize :               │\n"
              "│  Bar        :  112  │  Access Code  :          │                             │\n"
              "│  Keys       :  15   │  L.Dist Code  :          │  ─────────────────────────  │");
    EXPECT_EQ(s.text(23, 25), lines(kDefaultForm, 10, 12));
    // Highlight, Keys and the name's 15 are one attribute in this set, Edit
    // and Header another; the cells are those of the colour set.
    std::string attributes = kDefaultAttributes;
    for (char& c : attributes) {
        if (c == 'k' || c == 'W') c = 'h';
    }
    AttributeLegend legend{{'g', 0x07}, {'h', 0x0F}, {'e', 0x70}};
    EXPECT_EQ(s.attributes(14, 25, legend), attributes);
}

TEST(SetupForm, TheFormsCursorLinesFollowTheVideoMode) {
    // Outside the line editor the form's cursor is hidden, with the lines
    // the start-up chose: 6-7 in the colour text mode 3, 12-13 in mode 7.
    const std::pair<pc::AdapterKind, std::pair<int, int>> cases[] = {
        {pc::AdapterKind::VgaColor, {6, 7}},
        {pc::AdapterKind::Cga, {6, 7}},
        {pc::AdapterKind::Monochrome, {12, 13}},
        {pc::AdapterKind::Hercules, {12, 13}},
    };
    for (auto [adapter, lines] : cases) {
        SetupRig s({.adapter = adapter});
        for (int i = 0; i < 6; ++i) s.keys().press("Down");  // Sys.Time: no line editor
        ASSERT_TRUE(s.run().inputExhausted);
        pc::TextScreen screen = s.rig.screen();
        EXPECT_TRUE(screen.cursorHidden());
        EXPECT_EQ(screen.cursorStart & 0x1F, lines.first);
        EXPECT_EQ(screen.cursorEnd, lines.second);
        EXPECT_NE(s.text(14, 14).find("NUVc"), std::string::npos);
    }
}

}  // namespace
