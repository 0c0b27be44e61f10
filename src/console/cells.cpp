/*
 * Moves characters, attributes and whole cells between the program and video memory. Each run
 * takes one of two ways, chosen by movesAsBlock: a single block move, or a loop over readCell,
 * writeCell or writeByte that waits for the retrace at each transfer. A retracePort_ of 0 means
 * that no waiting is needed. Both ways must leave the same cells behind, so a change to one
 * belongs in the other as well.
 */
#include "console/screen.h"

#include <array>
#include <bit>
#include <vector>

namespace nuv {

namespace {
constexpr uint8_t kHorizontalRetrace = 0x01;

// The attribute is the byte right after the character.
pc::FarPtr AttributeOf(pc::FarPtr cell) {
    return cell.plus(1);
}
}  // namespace

// On a CGA, video memory touched outside the horizontal retrace shows as
// snow: let a retrace in progress end, then catch the start of the next one
// with interrupts off, so the one transfer that follows fits inside it.
void Screen::beginTransfer() {
    if (retracePort_ == 0) return;
    // Of a retrace already running, too little may be left for the transfer, so it is waited out
    // first.
    while (m_.in(retracePort_)&kHorizontalRetrace) {
    }
    // The flag has to be read before cli; afterwards it would say off, and endTransfer would leave
    // interrupts disabled.
    interruptsWereOn_ = m_.interruptsEnabled();
    m_.cli();
    while (!(m_.in(retracePort_)&kHorizontalRetrace)) {
    }
}

void Screen::endTransfer() {
    if (retracePort_ == 0) return;
    // A caller that already had interrupts off gets them back off.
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

// Without retrace waiting a run of cells is plain memory: it moves as one
// block (a string move), unless it would wrap at the end of the segment.
bool Screen::movesAsBlock(pc::FarPtr at, size_t cells) const {
    // A run may end exactly at the end of the segment: 80 cells are 160 bytes, so offset 0xFF60
    // still moves as a block and 0xFF62 goes cell by cell.
    return retracePort_ == 0 && at.offset + cells * 2 <= 0x10000;
}

namespace {
// The bytes of a run of cells on their way to or from video memory,
// character then attribute: on the stack for a few rows, beyond that on
// the heap.
class CellBytes {
  public:
    // Up to 512 cells (1024 bytes) use the array; 513 cells go to the vector.
    explicit CellBytes(size_t cells) : size_(cells * 2) {
        if (size_ > kOnStack) more_.resize(size_);
    }
    std::span<uint8_t> bytes() { return {size_ > kOnStack ? more_.data() : fixed_.data(), size_}; }

  private:
    static constexpr size_t kOnStack = 1024;
    size_t size_;
    // Not initialised: bytes() has to be filled completely before it is written to video memory.
    std::array<uint8_t, kOnStack> fixed_;
    std::vector<uint8_t> more_;
};
}  // namespace

// Callers check movesAsBlock first; nothing here waits for a retrace or handles a wrap.
void Screen::readBlock(pc::FarPtr from, std::span<uint16_t> cells) {
    // On a little-endian host a uint16_t already has the byte order of a cell, so the bytes move
    // without a copy in between.
    if constexpr (std::endian::native == std::endian::little) {
        // A cell in memory is its character byte, then its attribute byte.
        m_.peekBlock(from, {reinterpret_cast<uint8_t*>(cells.data()), cells.size() * 2});
        return;
    }
    CellBytes run(cells.size());
    std::span<uint8_t> bytes = run.bytes();
    m_.peekBlock(from, bytes);
    for (size_t i = 0; i < cells.size(); ++i) {
        cells[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
}

void Screen::writeBlock(pc::FarPtr to, std::span<const uint16_t> cells) {
    if constexpr (std::endian::native == std::endian::little) {
        m_.pokeBlock(to, {reinterpret_cast<const uint8_t*>(cells.data()), cells.size() * 2});
        return;
    }
    CellBytes run(cells.size());
    std::span<uint8_t> bytes = run.bytes();
    // The low byte is the character and the high byte the attribute: 0x1741 becomes 41 17.
    for (size_t i = 0; i < cells.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(cells[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(cells[i] >> 8);
    }
    m_.pokeBlock(to, bytes);
}

void Screen::writeText(pc::FarPtr at, std::string_view text, uint8_t attribute) {
    if (movesAsBlock(at, text.size())) {
        CellBytes run(text.size());
        std::span<uint8_t> bytes = run.bytes();
        for (size_t i = 0; i < text.size(); ++i) {
            bytes[2 * i] = static_cast<uint8_t>(text[i]);
            bytes[2 * i + 1] = attribute;
        }
        m_.pokeBlock(at, bytes);
        return;
    }
    // The unsigned type matters: a signed character such as '\xC4' would extend its sign into the
    // attribute bits.
    for (unsigned char c : text) {
        writeCell(at, static_cast<uint16_t>(c | (attribute << 8)));
        at = at.plus(2);
    }
}

void Screen::writeCharacters(pc::FarPtr at, std::string_view text) {
    if (movesAsBlock(at, text.size())) {
        CellBytes run(text.size());
        std::span<uint8_t> bytes = run.bytes();
        // The block written back also covers the attributes between the characters, so they are
        // read first and return unchanged.
        m_.peekBlock(at, bytes);
        for (size_t i = 0; i < text.size(); ++i) bytes[2 * i] = static_cast<uint8_t>(text[i]);
        m_.pokeBlock(at, bytes);
        return;
    }
    for (unsigned char c : text) {
        writeByte(at, c);
        at = at.plus(2);
    }
}

void Screen::writeAttributes(pc::FarPtr at, int count, uint8_t attribute) {
    // The count is tested before the cast, which would turn a negative one into a huge size. Zero
    // or less falls through to the loop, which then does nothing.
    if (count > 0 && movesAsBlock(at, static_cast<size_t>(count))) {
        CellBytes run(static_cast<size_t>(count));
        std::span<uint8_t> bytes = run.bytes();
        // Here it is the characters that are read so that they can be written back unchanged.
        m_.peekBlock(at, bytes);
        for (size_t i = 0; i < static_cast<size_t>(count); ++i) bytes[2 * i + 1] = attribute;
        m_.pokeBlock(at, bytes);
        return;
    }
    for (int i = 0; i < count; ++i) {
        writeByte(AttributeOf(at), attribute);
        at = at.plus(2);
    }
}

void Screen::copyCells(pc::FarPtr from, pc::FarPtr to, int count) {
    if (count <= 0) return;
    auto cells = static_cast<size_t>(count);
    if (movesAsBlock(from, cells) && movesAsBlock(to, cells)) {
        // The whole source is read before the first cell is written, so the two runs may overlap
        // in either direction, as when rows scroll. The slower way below keeps this rule with its
        // own buffer.
        CellBytes run(cells);
        m_.peekBlock(from, run.bytes());
        m_.pokeBlock(to, run.bytes());
        return;
    }
    std::vector<uint16_t> buffer(cells);
    readCells(from, buffer);
    writeCells(to, buffer);
}

void Screen::readCells(pc::FarPtr from, std::span<uint16_t> cells) {
    // Only this run decides the way taken, so copyCells may read as a block and still write cell
    // by cell.
    if (movesAsBlock(from, cells.size())) {
        readBlock(from, cells);
        return;
    }
    for (uint16_t& cell : cells) {
        cell = readCell(from);
        from = from.plus(2);
    }
}

void Screen::writeCells(pc::FarPtr to, std::span<const uint16_t> cells) {
    if (movesAsBlock(to, cells.size())) {
        writeBlock(to, cells);
        return;
    }
    for (uint16_t cell : cells) {
        writeCell(to, cell);
        to = to.plus(2);
    }
}

// As in writeAttributes, a count of zero or less writes nothing.
void Screen::fillCells(pc::FarPtr at, int count, uint16_t cell) {
    if (count > 0 && movesAsBlock(at, static_cast<size_t>(count))) {
        CellBytes run(static_cast<size_t>(count));
        std::span<uint8_t> bytes = run.bytes();
        for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
            bytes[2 * i] = static_cast<uint8_t>(cell);
            bytes[2 * i + 1] = static_cast<uint8_t>(cell >> 8);
        }
        m_.pokeBlock(at, bytes);
        return;
    }
    for (int i = 0; i < count; ++i) {
        writeCell(at, cell);
        at = at.plus(2);
    }
}

}  // namespace nuv
