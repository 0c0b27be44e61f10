/*
 * Exercises direct text output on emulated display adapters: detection, printing, box operations,
 * video mode and cursor. Calls take rows and columns from 1, while captured screens count from 0,
 * so expected positions are one lower. A cell is 16 bits, with the character in the low byte and
 * the attribute in the high byte. PrintAt writes page 0, whereas box calls take a page number or
 * -1 for the active page. Many tests compare captures from before and after a call to prove that
 * the surrounding cells stay as they were.
 */
#include <gtest/gtest.h>

#include <vector>

#include "console_rig.h"

namespace nuv {
namespace {

using testing::ConsoleRig;

// Counts the reads of the display status ports while passing everything on.
class StatusPortSpy : public pc::IoHandler {
  public:
    explicit StatusPortSpy(pc::Machine& machine) : display_(machine.display()) {
        // The display has to give up its port ranges before the spy can claim them. The spy keeps
        // a reference and forwards each access, so the adapter behaves as before.
        machine.io().detach(display_);
        machine.io().attach(0x3B0, 0x3BF, *this);
        machine.io().attach(0x3D0, 0x3DF, *this);
    }
    uint8_t readPort(uint16_t port) override {
        if (port == 0x3DA) ++colorStatusReads;
        return display_.readPort(port);
    }
    void writePort(uint16_t port, uint8_t value) override { display_.writePort(port, value); }

    int colorStatusReads = 0;

  private:
    pc::DisplayAdapter& display_;
};

// A retrace port of 0 means that output does not wait for the retrace.
struct AdapterCase {
    pc::AdapterKind kind;
    int displayType;
    uint16_t textSegment;
    uint16_t retracePort;
};

class ConsoleDetectDisplayTest : public ::testing::TestWithParam<AdapterCase> {};

// The type is 0 until detection has run, and running it twice must give the same answer.
TEST_P(ConsoleDetectDisplayTest, ReportsTheAdapterCodeSegmentAndRetracePort) {
    const AdapterCase& c = GetParam();
    ConsoleRig rig(c.kind);
    EXPECT_EQ(rig.screen.displayType(), 0);
    EXPECT_EQ(rig.screen.DetectDisplay(), c.displayType);
    EXPECT_EQ(rig.screen.displayType(), c.displayType);
    EXPECT_EQ(rig.screen.textSegment(), c.textSegment);
    EXPECT_EQ(rig.screen.retracePort(), c.retracePort);
    EXPECT_EQ(rig.screen.DetectDisplay(), c.displayType);
}

INSTANTIATE_TEST_SUITE_P(
    ConsoleEveryAdapter, ConsoleDetectDisplayTest,
    ::testing::Values(AdapterCase{pc::AdapterKind::Monochrome, 1, 0xB000, 0},
                      AdapterCase{pc::AdapterKind::Hercules, 2, 0xB000, 0},
                      AdapterCase{pc::AdapterKind::Cga, 3, 0xB800, 0x3DA},
                      AdapterCase{pc::AdapterKind::EgaMono, 4, 0xB000, 0},
                      AdapterCase{pc::AdapterKind::EgaColor, 5, 0xB800, 0},
                      AdapterCase{pc::AdapterKind::VgaMonoPort, 6, 0xB000, 0},
                      AdapterCase{pc::AdapterKind::VgaColorOnMonoPort, 6, 0xB000, 0},
                      AdapterCase{pc::AdapterKind::VgaColor, 7, 0xB800, 0},
                      AdapterCase{pc::AdapterKind::McgaMono, 8, 0xB800, 0},
                      AdapterCase{pc::AdapterKind::McgaColor, 9, 0xB800, 0},
                      AdapterCase{pc::AdapterKind::EgaColorSwitches6, 10, 0xB800, 0},
                      AdapterCase{pc::AdapterKind::VgaMonoOnColorPort, 11, 0xB800, 0}),
    [](const auto& info) {
        // GoogleTest does not accept hyphens in test names.
        std::string name(pc::adapterKindName(info.param.kind));
        for (char& ch : name) {
            if (ch == '-') ch = '_';
        }
        return name;
    });

TEST(ConsoleScreen, OnlyTheCgaWaitsForTheRetrace) {
    for (auto kind :
         {pc::AdapterKind::Cga, pc::AdapterKind::Monochrome, pc::AdapterKind::Hercules,
          pc::AdapterKind::EgaColor, pc::AdapterKind::VgaColor, pc::AdapterKind::McgaColor}) {
        SCOPED_TRACE(std::string(pc::adapterKindName(kind)));
        ConsoleRig rig(kind);
        StatusPortSpy spy(rig.machine);
        rig.screen.DetectDisplay();
        // Detection may read the status port itself, so counting starts after it.
        spy.colorStatusReads = 0;
        rig.screen.PrintAt("Hello", 1, 1, 0x1E);
        std::vector<uint16_t> saved(5);
        // Five cells printed and five saved make the ten waits expected of the CGA.
        rig.screen.SaveBox(1, 1, 1, 5, saved, -1);
        if (kind == pc::AdapterKind::Cga) {
            // At least one read to see the retrace begin for each of the ten cells.
            EXPECT_GE(spy.colorStatusReads, 10);
        } else {
            EXPECT_EQ(spy.colorStatusReads, 0);
        }
        EXPECT_EQ(rig.text(1, 1, 5), "Hello");
        // Output must leave interrupts enabled, whichever path it took.
        EXPECT_TRUE(rig.machine.interruptsEnabled());
    }
}

// No explicit DetectDisplay call comes first, so PrintAt has to find the monochrome segment
// without one.
TEST(ConsoleScreen, MonochromeOutputGoesToSegmentB000) {
    ConsoleRig rig(pc::AdapterKind::Monochrome);
    rig.screen.PrintAt("M", 1, 1, 0x70);
    EXPECT_EQ(rig.machine.memory().read16(0xB0000), 'M' | 0x7000);
    EXPECT_NE(rig.machine.memory().read8(0xB8000), 'M');
}

TEST(ConsolePrintAt, EmptyTextChangesNothing) {
    ConsoleRig rig;
    auto before = rig.capture().cells;
    rig.screen.PrintAt("", 5, 5, 0x1F);
    EXPECT_EQ(rig.capture().cells, before);
}

// Columns 11 and 12 already hold b and c in 0x4E. The new letters replace them and keep that
// colour.
TEST(ConsolePrintAt, Attribute255WritesCharactersOnly) {
    ConsoleRig rig;
    rig.screen.PrintAt("abc", 3, 10, 0x4E);
    rig.screen.PrintAt("XY", 3, 11, 255);
    EXPECT_EQ(rig.cell(3, 10), 'a' | 0x4E00);
    EXPECT_EQ(rig.cell(3, 11), 'X' | 0x4E00);
    EXPECT_EQ(rig.cell(3, 12), 'Y' | 0x4E00);
}

// From column 3, 76 characters end at column 78. With 80 characters, 78 fit in row 10 and the last
// two, b and Z, go on in row 11.
TEST(ConsolePrintAt, RunsOnIntoTheNextRowWithoutClipping) {
    ConsoleRig rig;
    rig.screen.PrintAt(std::string(76, 'a'), 4, 3, 0x07);
    EXPECT_EQ(rig.text(4, 78, 3), "a  ");

    std::string eighty(79, 'b');
    eighty += 'Z';
    rig.screen.PrintAt(eighty, 10, 3, 0x17);
    EXPECT_EQ(rig.text(10, 80, 1), "b");
    EXPECT_EQ(rig.text(11, 1, 3), "bZ ");
    EXPECT_EQ(rig.cell(11, 2), 'Z' | 0x1700);
    EXPECT_EQ(rig.cell(11, 3), ' ' | 0x0700);
}

TEST(ConsolePrintAt, RowsFollowTheColumnsOfTheCurrentMode) {
    ConsoleRig rig(pc::AdapterKind::VgaColor, 25, 40);
    rig.screen.PrintAt("x", 2, 1, 0x07);
    // Row 2 starts after 40 cells of 2 bytes, at offset 80. A fixed width of 80 columns would put
    // it at 160.
    EXPECT_EQ(rig.machine.memory().read8(0xB8000 + 40 * 2), 'x');
}

TEST(ConsolePrintAt, AlwaysWritesPageZero) {
    ConsoleRig rig;
    pc::Registers r;
    // BIOS function 05h selects the page in AL, which changes what is shown but not where PrintAt
    // writes.
    r.ax = 0x0501;  // show page 1
    rig.machine.interrupt(0x10, r);
    rig.screen.PrintAt("P", 1, 1, 0x07);
    EXPECT_EQ(rig.machine.memory().read8(0xB8000), 'P');
    EXPECT_EQ(rig.cell(1, 1), ' ' | 0x0700);  // page 1 is what shows
}

// Fills the screen so that a displaced row or column shows up: characters shift by 7 from row to
// row and attributes differ between neighbouring rows.
void fillPattern(ConsoleRig& rig) {
    for (int row = 1; row <= 25; ++row) {
        std::string line;
        for (int column = 1; column <= 80; ++column) {
            line += static_cast<char>('!' + (row * 7 + column) % 90);
        }
        // The mask keeps the attribute away from 255, which PrintAt takes as "leave the colour".
        // Row 15 would give 15 * 17 = 255 and becomes 0x7F.
        rig.screen.PrintAt(line, row, 1, (row * 16 + row) & 0x7F);
    }
}

TEST(ConsoleBoxes, SaveThenRestoreGivesBackCharactersAndColoursExactly) {
    ConsoleRig rig;
    fillPattern(rig);
    auto before = rig.capture().cells;

    // Rows 15 to 25 are 11 rows of 80 cells. Cell 80 of the buffer is therefore the start of row
    // 16, index 15 * 80 on the screen.
    std::vector<uint16_t> buffer(11 * 80);
    rig.screen.SaveBox(15, 1, 25, 80, buffer, -1);
    EXPECT_EQ(buffer[0], before[14 * 80]);
    EXPECT_EQ(buffer[80], before[15 * 80]);  // row by row, no gaps
    EXPECT_EQ(buffer.back(), before[25 * 80 - 1]);

    // Both attributes and characters are destroyed here, so an exact match afterwards proves that
    // the restore brings back both.
    rig.screen.PaintBox(15, 1, 25, 80, 0x70, -1);
    for (int row = 15; row <= 25; ++row) rig.screen.PrintAt(std::string(80, ' '), row, 1, 0x1F);
    rig.screen.RestoreBox(15, 1, 25, 80, buffer, -1);
    EXPECT_EQ(rig.capture().cells, before);
}

// Rows 5 to 7 and columns 10 to 13 become 4 to 6 and 9 to 12 when counted from 0. The buffer is
// packed by box width, so cell (r, c) is at r * 4 + c. The cells just left, right and below must
// not change.
TEST(ConsoleBoxes, InnerRectangleUsesRowsTimesColumnsCells) {
    ConsoleRig rig;
    fillPattern(rig);
    auto before = rig.capture();
    std::vector<uint16_t> buffer(3 * 4);
    rig.screen.SaveBox(5, 10, 7, 13, buffer, -1);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(buffer[r * 4 + c], before.cell(4 + r, 9 + c));
    }
    std::vector<uint16_t> stars(12, '*' | 0x4F00);
    rig.screen.RestoreBox(5, 10, 7, 13, stars, -1);
    auto after = rig.capture();
    EXPECT_EQ(after.cell(4, 9), '*' | 0x4F00);
    EXPECT_EQ(after.cell(6, 12), '*' | 0x4F00);
    EXPECT_EQ(after.cell(4, 8), before.cell(4, 8));
    EXPECT_EQ(after.cell(4, 13), before.cell(4, 13));
    EXPECT_EQ(after.cell(7, 9), before.cell(7, 9));
}

// PrintAt treats 255 as "keep the colour", but PaintBox stores it as 0xFF. Characters stay the
// same across the whole screen, and attributes change inside the box alone.
TEST(ConsoleBoxes, PaintBoxSetsAttributesOnlyAnd255IsAnAttribute) {
    ConsoleRig rig;
    fillPattern(rig);
    auto before = rig.capture();
    rig.screen.PaintBox(2, 2, 3, 4, 255, -1);
    auto after = rig.capture();
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            bool inside = row >= 1 && row <= 2 && column >= 1 && column <= 3;
            EXPECT_EQ(after.character(row, column), before.character(row, column));
            EXPECT_EQ(after.attribute(row, column), inside ? 0xFF : before.attribute(row, column));
        }
    }
}

TEST(ConsoleBoxes, PageArgumentSelectsThePageAndMinusOneTheActiveOne) {
    ConsoleRig rig;
    pc::Registers r;
    r.ax = 0x0502;
    rig.machine.interrupt(0x10, r);
    // Pages in this mode lie 4096 bytes apart. The cell is written to memory directly because
    // PrintAt would put it on page 0.
    uint32_t page2 = 0xB8000 + 2 * 4096;
    rig.machine.memory().write16(page2, 'Q' | 0x1200);
    std::vector<uint16_t> cell(1);
    rig.screen.SaveBox(1, 1, 1, 1, cell, -1);
    EXPECT_EQ(cell[0], 'Q' | 0x1200);
    rig.screen.SaveBox(1, 1, 1, 1, cell, 0);
    EXPECT_EQ(cell[0], ' ' | 0x0700);
    rig.screen.PaintBox(1, 1, 1, 1, 0x34, 2);
    // The attribute is the second byte of the cell, hence the + 1.
    EXPECT_EQ(rig.machine.memory().read8(page2 + 1), 0x34);
}

TEST(ConsoleVideoModeInfo, ReportsModePageSizeRowsAndColumns) {
    ConsoleRig vga(pc::AdapterKind::VgaColor, 50, 80);
    VideoModeState v = vga.screen.VideoModeInfo();
    EXPECT_EQ(v.mode, 3);
    EXPECT_EQ(v.activePage, 0);
    EXPECT_EQ(v.pageSize, vga.machine.memory().read16(pc::bda::linear(pc::bda::kPageSize)));
    // 50 rows of 80 cells at 2 bytes each take 8000 bytes, so a page must be at least that large.
    EXPECT_GE(v.pageSize, 50 * 80 * 2);
    EXPECT_EQ(v.rows, 50);
    EXPECT_EQ(v.columns, 80);

    // Without an EGA BIOS, and on the monochrome port, the rows are 25.
    ConsoleRig cga(pc::AdapterKind::Cga, 50, 80);
    EXPECT_EQ(cga.screen.VideoModeInfo().rows, 25);
    ConsoleRig mono(pc::AdapterKind::VgaMonoPort, 50, 80);
    EXPECT_EQ(mono.screen.VideoModeInfo().rows, 25);
    EXPECT_EQ(mono.screen.VideoModeInfo().mode, 7);
}

// The BIOS data area keeps a column and row byte for each page, counted from 0. Page 1 starts at
// offset 2, where column 3 is stored as 2. Page 0 must still hold 32 from the first LocateCursor.
TEST(ConsoleCursor, PositionsAreOneBasedOnTheActivePage) {
    ConsoleRig rig;
    rig.screen.LocateCursor(20, 33);
    EXPECT_EQ(rig.screen.CursorRow(), 20);
    EXPECT_EQ(rig.screen.CursorColumn(), 33);
    pc::TextScreen s = rig.capture();
    EXPECT_EQ(s.cursorRow, 19);
    EXPECT_EQ(s.cursorColumn, 32);

    pc::Registers r;
    r.ax = 0x0501;
    rig.machine.interrupt(0x10, r);
    rig.screen.LocateCursor(2, 3);
    EXPECT_EQ(rig.machine.memory().read8(pc::bda::linear(pc::bda::kCursorPositions + 2)), 2);
    EXPECT_EQ(rig.machine.memory().read8(pc::bda::linear(pc::bda::kCursorPositions)), 32);
}

// CursorOff sets bit 32 in the start line and leaves the rest, so 4 becomes 36. CursorOn can then
// recover the shape from the value itself.
TEST(ConsoleCursor, OffThenOnGivesBackTheShape) {
    ConsoleRig rig;
    rig.screen.SetCursorShape(4, 7);
    rig.screen.CursorOff();
    EXPECT_TRUE(rig.capture().cursorHidden());
    EXPECT_EQ(rig.screen.GetCursorShape().start, 4 | 32);
    rig.screen.CursorOn();
    CursorShape shape = rig.screen.GetCursorShape();
    EXPECT_EQ(shape.start, 4);
    EXPECT_EQ(shape.end, 7);
    EXPECT_FALSE(rig.capture().cursorHidden());

    // CursorOn keeps only the low five bits of the start line.
    rig.screen.SetCursorShape(0x66, 7);
    rig.screen.CursorOn();
    EXPECT_EQ(rig.screen.GetCursorShape().start, 0x06);
}

}  // namespace
}  // namespace nuv
