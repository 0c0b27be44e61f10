/*
 * Converts between a 74-character entry and its separate fields. Both directions work from the
 * number: ParseEntry finds its start first, because that limits how far name and comment may
 * reach, and BuildEntry sizes the comment by what the number leaves free.
 */
#include "entries/entry_format.h"

#include <algorithm>

namespace nuv {
namespace {

// The explicit length keeps the NUL in the set; built from the bare literal, the view would end
// before it.
constexpr std::string_view kBlanksAndNuls(" \0", 2);

std::string_view TrimBlanksAndNuls(std::string_view text) {
    std::size_t end = text.find_last_not_of(kBlanksAndNuls);
    if (end == std::string_view::npos) return {};
    std::size_t start = text.find_first_not_of(kBlanksAndNuls);
    return text.substr(start, end + 1 - start);
}

std::string_view Columns(std::string_view entry, int offset, int end) {
    // Clamping both ends keeps substr from throwing on a short entry, and an end before the start
    // gives an empty field.
    auto from = static_cast<std::size_t>(std::clamp(offset, 0, static_cast<int>(entry.size())));
    auto to = static_cast<std::size_t>(
        std::clamp(end, static_cast<int>(from), static_cast<int>(entry.size())));
    return entry.substr(from, to - from);
}

// Writes text into the entry's columns; returns whether it had to be cut.
bool Place(std::string& entry, std::string_view text, int offset, int width) {
    std::size_t room = static_cast<std::size_t>(std::max(width, 0));
    bool cut = text.size() > room;
    text = text.substr(0, std::min(text.size(), room));
    // Exactly as many characters are replaced as are written, so the entry keeps its width.
    entry.replace(static_cast<std::size_t>(offset), text.size(), text);
    return cut;
}

}  // namespace

int16_t IsBlank(std::string_view text) {
    bool blank =
        std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\0'; });
    return blank ? -1 : 0;
}

std::string NumberOfEntry(std::string_view entry) {
    std::size_t blank = entry.rfind(' ');
    if (blank == std::string_view::npos) return std::string(entry);
    return std::string(entry.substr(blank + 1));
}

EntryFields ParseEntry(std::string_view entry) {
    EntryFields fields;
    fields.number = std::string(TrimBlanksAndNuls(NumberOfEntry(entry)));
    // Taken from the untrimmed number, so NULs after it do not shift the start: an 8-character
    // number in a 74-character entry starts at 66.
    int numberStart = static_cast<int>(entry.size() - NumberOfEntry(entry).size());
    // A number starting left of the comment's columns leaves the comment empty.
    int commentEnd = std::max(numberStart, kCommentColumns.offset);
    fields.initials = std::string(TrimBlanksAndNuls(
        Columns(entry, kInitialsColumns.offset, kInitialsColumns.offset + kInitialsColumns.width)));
    fields.name = std::string(TrimBlanksAndNuls(
        Columns(entry, kNameColumns.offset, std::min(kCommentColumns.offset, numberStart))));
    fields.comment =
        std::string(TrimBlanksAndNuls(Columns(entry, kCommentColumns.offset, commentEnd)));
    return fields;
}

BuiltEntry BuildEntry(const EntryFields& fields) {
    BuiltEntry built;
    built.text.assign(kEntryWidth, ' ');
    std::string_view number = fields.number;
    if (number.size() > static_cast<std::size_t>(kMaxNumberWidth))
        number = number.substr(number.size() - kMaxNumberWidth);
    int numberStart = kEntryWidth - static_cast<int>(number.size());
    // One blank must remain before the number: a 14-character number starts at 60 and leaves the
    // comment 26 columns, a 20-character one leaves 20, and a 40-character one leaves none.
    int commentWidth = std::min(kCommentColumns.width, numberStart - 1 - kCommentColumns.offset);
    built.initialsCut =
        Place(built.text, fields.initials, kInitialsColumns.offset, kInitialsColumns.width);
    built.nameCut = Place(built.text, fields.name, kNameColumns.offset, kNameColumns.width);
    built.commentCut = Place(built.text, fields.comment, kCommentColumns.offset, commentWidth);
    built.text.replace(static_cast<std::size_t>(numberStart), number.size(), number);
    return built;
}

}  // namespace nuv
