/*
 * Reads and sets the cursor through the video BIOS, interrupt 10h. Rows and columns count from 1
 * here and from 0 in the BIOS, so each call converts by one. Positions belong to the active page,
 * which is asked for anew each time.
 */
#include "console/screen.h"

namespace nuv {

namespace {
constexpr uint8_t kVideoBios = 0x10;
constexpr uint8_t kSetCursorShape = 0x01;
constexpr uint8_t kSetCursorPosition = 0x02;
constexpr uint8_t kGetCursor = 0x03;
constexpr uint8_t kGetVideoMode = 0x0F;
// This bit in the start line hides the cursor.
constexpr int kCursorHidden = 0x20;
constexpr int kStartLineBits = 0x1F;

uint8_t ActivePage(pc::Machine& m) {
    pc::Registers r;
    r.setAh(kGetVideoMode);
    m.interrupt(kVideoBios, r);
    return r.bh();
}

pc::Registers CursorOf(pc::Machine& m, uint8_t page) {
    pc::Registers r;
    r.setAh(kGetCursor);
    r.setBh(page);
    m.interrupt(kVideoBios, r);
    return r;
}
}  // namespace

int Screen::CursorRow() {
    return CursorOf(m_, ActivePage(m_)).dh() + 1;
}

int Screen::CursorColumn() {
    return CursorOf(m_, ActivePage(m_)).dl() + 1;
}

void Screen::LocateCursor(int row, int column) {
    pc::Registers r;
    r.setAh(kSetCursorPosition);
    r.setBh(ActivePage(m_));
    r.setDh(static_cast<uint8_t>(row - 1));
    r.setDl(static_cast<uint8_t>(column - 1));
    m_.interrupt(kVideoBios, r);
}

CursorShape Screen::GetCursorShape() {
    // The BIOS keeps one shape for all pages, so page 0 will do.
    pc::Registers r = CursorOf(m_, 0);
    return {r.ch(), r.cl()};
}

void Screen::SetCursorShape(int start, int end) {
    pc::Registers r;
    r.setAh(kSetCursorShape);
    r.setCh(static_cast<uint8_t>(start));
    r.setCl(static_cast<uint8_t>(end));
    m_.interrupt(kVideoBios, r);
}

void Screen::CursorOff() {
    CursorShape shape = GetCursorShape();
    // The lines stay in the shape for CursorOn to recover: start 06h becomes 26h here, and the
    // mask there makes it 06h again.
    SetCursorShape(shape.start | kCursorHidden, shape.end);
}

void Screen::CursorOn() {
    CursorShape shape = GetCursorShape();
    SetCursorShape(shape.start & kStartLineBits, shape.end);
}

}  // namespace nuv
