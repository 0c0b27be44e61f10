#pragma once

// How a directory file's bytes become lines and entries, and entries become
// bytes again. Machine-independent: the programs read through DOS, the host
// tool from memory; both go through these rules.
//
// A line ends at CR; an LF right after that CR belongs to the line end and
// an LF anywhere else is an ordinary character; Ctrl-Z ends the data.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "entries/directory_table.h"
#include "entries/entry_format.h"

namespace nuv {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kCtrlZ = 26;
constexpr std::string_view kDirectoryLineEnd = "\r\n";

// A byte source: peek() and next() give the next byte, or -1 at the end.
class MemoryBytes {
  public:
    explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
    int peek() const { return pos_ < bytes_.size() ? static_cast<uint8_t>(bytes_[pos_]) : -1; }
    int next() {
        int c = peek();
        if (c >= 0) ++pos_;
        return c;
    }
    std::size_t position() const { return pos_; }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// The number of lines of the file: its CR bytes, plus one when the last
// byte that is not an LF is not a CR. Ctrl-Z is not looked at. A caller that
// needs to know no more than whether there are `enough` lines gets `enough`
// once that many are counted, and the rest is not read.
template <class Bytes>
int64_t CountDirectoryLines(Bytes& bytes, int64_t enough = INT64_MAX) {
    int64_t carriageReturns = 0;
    int lastNotLineFeed = -1;
    for (int c = bytes.next(); c >= 0; c = bytes.next()) {
        if (c == kCr && ++carriageReturns >= enough) return enough;
        if (c != kLf) lastNotLineFeed = c;
    }
    return carriageReturns + (lastNotLineFeed >= 0 && lastNotLineFeed != kCr ? 1 : 0);
}

// How a line read by DirectoryLineReader ended.
enum class LineEnd { kCr, kCrLf, kCtrlZ, kEndOfData };

// Reads lines from a byte source. Past the end of the data every line is empty.
template <class Bytes>
class DirectoryLineReader {
  public:
    explicit DirectoryLineReader(Bytes& bytes) : bytes_(bytes) {}

    // The next line's first 74 characters; the rest of a longer line is
    // skipped (length() says how long it was).
    std::string_view nextLine() {
        kept_ = 0;
        length_ = 0;
        end_ = LineEnd::kEndOfData;
        while (!ended_) {
            int c = bytes_.next();
            if (c < 0 || c == kCtrlZ) {
                ended_ = true;
                end_ = c < 0 ? LineEnd::kEndOfData : LineEnd::kCtrlZ;
                break;
            }
            if (c == kCr) {
                end_ = LineEnd::kCr;
                if (bytes_.peek() == kLf) {
                    bytes_.next();
                    end_ = LineEnd::kCrLf;
                }
                break;
            }
            ++length_;
            if (kept_ < line_.size()) line_[kept_++] = static_cast<char>(c);
        }
        return {line_.data(), kept_};
    }
    // The whole length of the last line read, beyond the 74 kept characters.
    std::size_t length() const { return length_; }
    LineEnd end() const { return end_; }
    // Whether the data has ended (at its end or at a Ctrl-Z).
    bool ended() const { return ended_; }

  private:
    Bytes& bytes_;
    std::array<char, kEntryWidth> line_{};
    std::size_t kept_ = 0;
    std::size_t length_ = 0;
    LineEnd end_ = LineEnd::kEndOfData;
    bool ended_ = false;
};

// Fills a cleared table with `lines` lines from the source, as many as it
// holds: LastSlot = entries + 6, each line cut or padded to 74 characters;
// a line the count promised but the data does not hold is 74 blanks.
template <class Bytes>
void ReadDirectoryEntries(DirectoryTable& table, int64_t lines, Bytes& bytes) {
    table.LastSlot =
        static_cast<int16_t>(std::min<int64_t>(std::max<int64_t>(lines, 0), table.capacity()) + 6);
    DirectoryLineReader<Bytes> reader(bytes);
    for (int s = kFirstEntrySlot; s <= table.LastSlot - 3; ++s) table.setSlot(s, reader.nextLine());
}

// Calls put with the bytes of the file that holds the table: each entry that
// is not blank, as its 74 characters and CR LF.
template <class Put>
void ForEachDirectoryLine(const DirectoryTable& table, Put put) {
    for (int s = kFirstEntrySlot; s <= table.LastSlot - 3; ++s) {
        std::string_view entry = table.slot(s);
        if (IsBlank(entry)) continue;
        put(entry);
        put(kDirectoryLineEnd);
    }
}

}  // namespace nuv
