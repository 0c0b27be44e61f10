/*
 * Identifies the display adapter, turns page, row and column into video memory addresses, and
 * prints, paints, saves and restores rectangles there. DetectDisplay() settles the text segment
 * that the addresses build on, and pageStart() runs it on first use. The column count and active
 * page are asked from the BIOS when an address is worked out, so a mode change between calls is
 * followed. The box methods find the first cell of the top row, then step down a row at a time and
 * leave the transfer to the cell primitives.
 */
#include "console/screen.h"

#include <algorithm>

#include "pc/bios/bios_data_area.h"

namespace nuv {

namespace {
constexpr uint16_t kMonoCrtcPort = 0x3B4;
constexpr uint16_t kMonoStatusPort = 0x3BA;
constexpr uint16_t kColorStatusPort = 0x3DA;
constexpr uint8_t kHerculesVsyncBit = 0x80;
constexpr int kHerculesProbeReads = 32768;
constexpr uint16_t kMonoTextSegment = 0xB000;
constexpr uint16_t kColorTextSegment = 0xB800;

constexpr uint8_t kVideoBios = 0x10;
constexpr uint8_t kGetVideoMode = 0x0F;
constexpr uint8_t kAlternateSelect = 0x12;
constexpr uint8_t kEgaInformation = 0x10;
constexpr uint8_t kDisplayCombination = 0x1A;

constexpr uint8_t kVgaMonoDisplay = 6;   // display combination code 07h, less one
constexpr uint8_t kVgaColorDisplay = 7;  // code 08h, less one
constexpr uint8_t kMcgaMonoDisplayCode = 0x0B;
constexpr uint8_t kSwitchBits1And2 = 0x06;

}  // namespace

// Probes from the most specific test to the most general, and each step runs only while the type
// is still unknown. The last step assigns a type in both branches, so the stored result is nonzero
// and later calls return at once.
int Screen::DetectDisplay() {
    if (displayType_ != display_type::kUnknown) return displayType_;

    textSegment_ = kColorTextSegment;
    bool monoPort = m_.peek16({pc::bda::kSegment, pc::bda::kCrtcPort}) == kMonoCrtcPort;
    int type = display_type::kUnknown;

    if (monoPort) {
        textSegment_ = kMonoTextSegment;
        // Only a Hercules card moves bit 7 of the monochrome status port.
        uint8_t first = m_.in(kMonoStatusPort)&kHerculesVsyncBit;
        // The read above counts as the first of 32768. If the bit holds still, the type stays
        // unknown and the BIOS tests below decide.
        for (int i = 1; i < kHerculesProbeReads; ++i) {
            if ((m_.in(kMonoStatusPort)&kHerculesVsyncBit) != first) {
                type = display_type::kHercules;
                break;
            }
        }
    }

    if (type == display_type::kUnknown) {
        pc::Registers r;
        r.setAh(kDisplayCombination);
        r.setAl(0);
        m_.interrupt(kVideoBios, r);
        // A BIOS that supports this call returns its function number in AL; otherwise BL means
        // nothing here.
        if (r.al() == kDisplayCombination) {
            // Code 8 becomes 7, and 0 wraps to 255, which matches neither display. Codes other
            // than 7 and 8 leave the type for the later steps.
            uint8_t d = static_cast<uint8_t>(r.bl() - 1);
            if (d == kVgaMonoDisplay) {
                type = monoPort ? display_type::kVgaMonoPort : display_type::kVgaMonoOnColorPort;
            } else if (d == kVgaColorDisplay) {
                type = monoPort ? display_type::kVgaMonoPort : display_type::kVgaColor;
            }
        }
    }

    if (type == display_type::kUnknown) {
        pc::Registers r;
        r.setAh(kAlternateSelect);
        r.setBl(kEgaInformation);
        m_.interrupt(kVideoBios, r);
        // An EGA BIOS replaces BL with its memory size code; an unchanged 10h means that no such
        // BIOS answered.
        if (r.bl() != kEgaInformation) {
            bool colorMode = r.bh() == 0;
            // CL holds the adapter's switch settings. With 06h in color mode the result is
            // kEgaColorSwitches; with 09h neither tested bit is set, and BH alone chooses between
            // color and mono. Both bits set in mono mode leaves the type unknown.
            if ((r.cl() & kSwitchBits1And2) == kSwitchBits1And2) {
                if (colorMode) type = display_type::kEgaColorSwitches;
            } else {
                type = colorMode ? display_type::kEgaColor : display_type::kEgaMono;
            }
        }
    }

    // After this line an unknown type implies a color port, so the last step has only CGA and MCGA
    // to tell apart.
    if (type == display_type::kUnknown && monoPort) type = display_type::kMonochrome;

    if (type == display_type::kUnknown) {
        pc::Registers r;
        r.setAh(kDisplayCombination);
        r.setAl(0);
        m_.interrupt(kVideoBios, r);
        // AL comes back as the 0 that was sent, so the BIOS does not know the call and the adapter
        // is taken for a CGA. It is the one type given a retrace port to wait on.
        if (r.al() == 0) {
            type = display_type::kCga;
            retracePort_ = kColorStatusPort;
        } else {
            retracePort_ = 0;
            type =
                r.bl() == kMcgaMonoDisplayCode ? display_type::kMcgaMono : display_type::kMcgaColor;
        }
    }

    displayType_ = type;
    return displayType_;
}

VideoModeState Screen::VideoModeInfo() {
    VideoModeState state;
    pc::Registers r;
    r.setAh(kGetVideoMode);
    m_.interrupt(kVideoBios, r);
    state.mode = r.al();
    state.columns = r.ah();
    state.activePage = r.bh();
    state.pageSize = m_.peek16({pc::bda::kSegment, pc::bda::kPageSize});

    state.rows = 25;
    // On the monochrome port the 25 rows stand. Elsewhere the BIOS row byte is used only if an EGA
    // BIOS answers; it holds the last row's index, so 42 means 43 rows.
    if (m_.peek16({pc::bda::kSegment, pc::bda::kCrtcPort}) != kMonoCrtcPort) {
        pc::Registers ega;
        ega.setAh(kAlternateSelect);
        ega.setBl(kEgaInformation);
        m_.interrupt(kVideoBios, ega);
        if (ega.bl() != kEgaInformation) {
            state.rows = m_.peek8({pc::bda::kSegment, pc::bda::kRowsMinusOne}) + 1;
        }
    }
    return state;
}

void Screen::ensureDetected() {
    // Both segments DetectDisplay() can choose are nonzero, so 0 means that it has not run yet.
    if (textSegment_ == 0) DetectDisplay();
}

int Screen::currentColumns() {
    pc::Registers r;
    r.setAh(kGetVideoMode);
    m_.interrupt(kVideoBios, r);
    return r.ah();
}

pc::FarPtr Screen::pageStart(int page) {
    ensureDetected();
    if (page == -1) {
        pc::Registers r;
        r.setAh(kGetVideoMode);
        m_.interrupt(kVideoBios, r);
        page = r.bh();
    }
    uint16_t pageSize = m_.peek16({pc::bda::kSegment, pc::bda::kPageSize});
    // A segment step is 16 bytes, so the page size is divided by 16: with 4096-byte pages, page 1
    // on a color display starts at B800h + 100h = B900h.
    return {static_cast<uint16_t>(textSegment_ + page * (pageSize / 16)), 0};
}

pc::FarPtr Screen::cellAddress(int page, int row, int column) {
    pc::FarPtr start = pageStart(page);
    int columns = currentColumns();
    // A cell takes two bytes, character then attribute. In 80 columns, row 2, column 3 is at 160 +
    // 4 = 164.
    return start.plus((row - 1) * columns * 2 + (column - 1) * 2);
}

void Screen::PrintAt(std::string_view text, int row, int column, int attribute) {
    pc::FarPtr at = cellAddress(0, row, column);
    if (text.empty()) return;
    // Only the low byte is compared, so -1 keeps the attributes on screen just as 255 does.
    if ((attribute & 0xFF) == 0xFF) {
        writeCharacters(at, text);
    } else {
        writeText(at, text, static_cast<uint8_t>(attribute));
    }
}

void Screen::PaintBox(int top, int left, int bottom, int right, int attribute, int page) {
    pc::FarPtr start = pageStart(page);
    int columns = currentColumns();
    pc::FarPtr rowStart = start.plus((top - 1) * columns * 2 + (left - 1) * 2);
    // Both edges belong to the box: columns 10 to 20 are 11 cells.
    int width = right - left + 1;
    for (int row = top; row <= bottom; ++row) {
        writeAttributes(rowStart, width, static_cast<uint8_t>(attribute));
        rowStart = rowStart.plus(columns * 2);
    }
}

void Screen::SaveBox(int top, int left, int bottom, int right, std::span<uint16_t> buffer,
                     int page) {
    pc::FarPtr start = pageStart(page);
    int columns = currentColumns();
    pc::FarPtr rowStart = start.plus((top - 1) * columns * 2 + (left - 1) * 2);
    // Without the clamp, a right edge left of the left edge would turn into a huge unsigned width.
    size_t width = static_cast<size_t>(std::max(0, right - left + 1));
    // Whole rows follow one another in video memory: they move as one run.
    if (left == 1 && width == static_cast<size_t>(columns)) {
        size_t rows = static_cast<size_t>(std::max(0, bottom - top + 1));
        // A full 80 by 25 screen is 2000 cells; a smaller buffer limits the run to what it can
        // hold.
        readCells(rowStart, buffer.first(std::min(buffer.size(), rows * width)));
        return;
    }
    size_t used = 0;
    for (int row = top; row <= bottom && used < buffer.size(); ++row) {
        // The last row may be cut short when the buffer runs out, and the loop then ends.
        size_t n = std::min(width, buffer.size() - used);
        readCells(rowStart, buffer.subspan(used, n));
        used += n;
        rowStart = rowStart.plus(columns * 2);
    }
}

// Reads the buffer in the order SaveBox() fills it, so it needs the same box width to put cells
// back in place. A short buffer restores only the cells it has.
void Screen::RestoreBox(int top, int left, int bottom, int right, std::span<const uint16_t> buffer,
                        int page) {
    pc::FarPtr start = pageStart(page);
    int columns = currentColumns();
    pc::FarPtr rowStart = start.plus((top - 1) * columns * 2 + (left - 1) * 2);
    size_t width = static_cast<size_t>(std::max(0, right - left + 1));
    if (left == 1 && width == static_cast<size_t>(columns)) {
        size_t rows = static_cast<size_t>(std::max(0, bottom - top + 1));
        writeCells(rowStart, buffer.first(std::min(buffer.size(), rows * width)));
        return;
    }
    size_t used = 0;
    for (int row = top; row <= bottom && used < buffer.size(); ++row) {
        size_t n = std::min(width, buffer.size() - used);
        writeCells(rowStart, buffer.subspan(used, n));
        used += n;
        rowStart = rowStart.plus(columns * 2);
    }
}

}  // namespace nuv
