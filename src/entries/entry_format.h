#pragma once

// One directory entry as the file and every program see it: 74 characters
// of code page 437 in fixed columns. Nothing in an entry marks the columns;
// the programs rely on them by position, and the dialer dials whatever
// follows the last blank. Machine-independent: used by the programs and by
// the host tool that converts address books.

#include <cstdint>
#include <string>
#include <string_view>

namespace nuv {

constexpr int kEntryWidth = 74;

// A run of columns, 0-based from the start of the entry.
struct EntryColumns {
    int offset;
    int width;
};

// Columns 1-4: what search by initials compares.
constexpr EntryColumns kInitialsColumns{0, 4};
// Columns 7-32: the name, kept one blank short of the comment.
constexpr EntryColumns kNameColumns{6, 26};
// Columns 7-26: the sort key.
constexpr EntryColumns kSortKeyColumns{6, 20};
// Columns 34-59: the comment, one blank short of the number's columns.
constexpr EntryColumns kCommentColumns{33, 26};
// Columns 61-74: the number, flush with column 74.
constexpr EntryColumns kNumberColumns{60, 14};
// A longer number reaches left into the comment's columns, never past its
// first column, so that a blank is always left before it.
constexpr int kMaxNumberWidth = kEntryWidth - kCommentColumns.offset - 1;

// -1 when the text is empty or holds only blanks and NULs, else 0.
int16_t IsBlank(std::string_view text);

// What the dialer dials: everything after the last blank of the entry (all
// of it when there is no blank).
std::string NumberOfEntry(std::string_view entry);

// The text of an entry's fields, without the padding.
struct EntryFields {
    std::string initials;
    std::string name;
    std::string comment;
    std::string number;
};

// Splits an entry by its columns: initials and name from their columns, the
// number as the dialer takes it, the comment from column 34 up to the number.
// Blanks and NULs around each are dropped.
EntryFields ParseEntry(std::string_view entry);

// An entry built from fields, with what had to be cut to fit.
struct BuiltEntry {
    std::string text;  // 74 characters
    bool initialsCut = false;
    bool nameCut = false;
    bool commentCut = false;
};

// Lays out the fields in their columns, the number flush with column 74. A
// number longer than its 14 columns takes columns from the comment's end; a
// field longer than its columns is cut. The number must hold no blank and be
// at most kMaxNumberWidth long (longer ones are cut from the left).
BuiltEntry BuildEntry(const EntryFields& fields);

}  // namespace nuv
