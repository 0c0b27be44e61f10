#include "console/screen.h"

#include <vector>

namespace nuv {

namespace {
constexpr uint8_t kHorizontalRetrace = 0x01;

pc::FarPtr advance(pc::FarPtr at, int bytes) {
    return {at.segment, static_cast<uint16_t>(at.offset + bytes)};
}
pc::FarPtr attributeOf(pc::FarPtr cell) {
    return advance(cell, 1);
}
}  // namespace

// On a CGA, video memory touched outside the horizontal retrace shows as
// snow: let a retrace in progress end, then catch the start of the next one
// with interrupts off, so the one transfer that follows fits inside it.
void Screen::beginTransfer() {
    if (retracePort_ == 0) return;
    while (m_.in(retracePort_)&kHorizontalRetrace) {
    }
    interruptsWereOn_ = m_.interruptsEnabled();
    m_.cli();
    while (!(m_.in(retracePort_)&kHorizontalRetrace)) {
    }
}

void Screen::endTransfer() {
    if (retracePort_ == 0) return;
    if (interruptsWereOn_) m_.sti();
}

uint8_t Screen::readByte(pc::FarPtr at) {
    beginTransfer();
    uint8_t value = m_.peek8(at);
    endTransfer();
    return value;
}

uint16_t Screen::readCell(pc::FarPtr at) {
    beginTransfer();
    uint16_t value = m_.peek16(at);
    endTransfer();
    return value;
}

void Screen::writeByte(pc::FarPtr at, uint8_t value) {
    beginTransfer();
    m_.poke8(at, value);
    endTransfer();
}

void Screen::writeCell(pc::FarPtr at, uint16_t cell) {
    beginTransfer();
    m_.poke16(at, cell);
    endTransfer();
}

void Screen::writeText(pc::FarPtr at, std::string_view text, uint8_t attribute) {
    for (unsigned char c : text) {
        writeCell(at, static_cast<uint16_t>(c | (attribute << 8)));
        at = advance(at, 2);
    }
}

void Screen::writeCharacters(pc::FarPtr at, std::string_view text) {
    for (unsigned char c : text) {
        writeByte(at, c);
        at = advance(at, 2);
    }
}

void Screen::writeAttributes(pc::FarPtr at, int count, uint8_t attribute) {
    for (int i = 0; i < count; ++i) {
        writeByte(attributeOf(at), attribute);
        at = advance(at, 2);
    }
}

void Screen::copyCells(pc::FarPtr from, pc::FarPtr to, int count) {
    if (count <= 0) return;
    std::vector<uint16_t> cells(static_cast<size_t>(count));
    readCells(from, cells);
    writeCells(to, cells);
}

void Screen::readCells(pc::FarPtr from, std::span<uint16_t> cells) {
    for (uint16_t& cell : cells) {
        cell = readCell(from);
        from = advance(from, 2);
    }
}

void Screen::writeCells(pc::FarPtr to, std::span<const uint16_t> cells) {
    for (uint16_t cell : cells) {
        writeCell(to, cell);
        to = advance(to, 2);
    }
}

void Screen::fillCells(pc::FarPtr at, int count, uint16_t cell) {
    for (int i = 0; i < count; ++i) {
        writeCell(at, cell);
        at = advance(at, 2);
    }
}

}  // namespace nuv
