/*
 * Searches the directory by initials or by text and brings each match onto the bar.
 * SearchDirectory is a state machine that prompts, edits the search key, searches, and then waits
 * for a key that repeats the search, starts a new one, dials, changes a setting or leaves. The
 * last key is carried between the steps and decides both the direction and the way out. The
 * window's ListShown tells whether a match has replaced the prompt since it was drawn.
 */
#include "dialer/search.h"

#include <algorithm>
#include <string>

#include "console/edit_field.h"
#include "console/keyboard.h"
#include "console/text.h"
#include "dialer/call_log.h"
#include "dialer/dialer.h"
#include "dialer/status_line.h"
#include "dialer/window.h"
#include "dialer/window_layout.h"
#include "entries/directory_table.h"

namespace nuv {
namespace {

constexpr int kInitialsWidth = 4;
constexpr int kInitialsColumn = 33;
constexpr int kTextWidth = 20;
constexpr int kTextColumn = 29;
constexpr int kNameColumn = 6;  // offset of entry column 7

// How the two searches differ: the field, its prompt and the mode words.
struct SearchLayout {
    int width;
    int column;
    std::string prompt;
    std::string_view modeWord;
    KeyCode newSearchKey;
};

// The field columns fit a prompt that begins in column 10: 22 characters and a dot put the
// initials field in column 33, and 18 characters and a dot put the text field in 29. A change to
// the wording has to move the column as well.
SearchLayout LayoutFor(SearchMode mode) {
    if (mode == SearchMode::Initials) {
        std::string prompt = "Search for Initials   ";
        prompt += cp437::kMiddleDot;
        prompt += std::string(kInitialsWidth, ' ');
        prompt += cp437::kMiddleDot;
        return {kInitialsWidth, kInitialsColumn, prompt, "Init", key_code::kF3};
    }
    std::string prompt = "Search for Text   ";
    prompt += cp437::kMiddleDot;
    prompt += std::string(kTextWidth, ' ');
    prompt += cp437::kMiddleDot;
    return {kTextWidth, kTextColumn, prompt, "Text", key_code::kF4};
}

struct ColumnRange {
    int first, last;
};
// Screen columns of the key names in the line printed by SearchKeyLine, so text and ranges must
// change together. Six blanks put the first arrow in column 7, and the 12 characters after it put
// the second in 20.
constexpr ColumnRange kSearchKeyNames[] = {{7, 7},   {20, 20}, {31, 32}, {39, 40},
                                           {48, 49}, {57, 59}, {67, 69}};

void SearchKeyLine(Dialer& dialer, SearchMode mode) {
    std::string line = "      ";
    line += cp437::kArrowDown;
    line += ":Srch Down  ";
    line += cp437::kArrowUp;
    line += ":Srch Up  F3:New  F5:Case  F6:Log ";
    line += cp437::kBulletOperator;
    line += " Rtn:Dial  Esc:Exit      ";
    dialer.screen.PrintAt(line, kKeyLineRow, 1, Attribute(dialer.settings.ColorGeneral));
    for (const ColumnRange& range : kSearchKeyNames) HiLite(dialer, range.first, range.last);
    // The text search is restarted with F4, not F3.
    if (mode == SearchMode::Text) {
        dialer.screen.PrintAt("4", kKeyLineRow, 32, Attribute(dialer.settings.ColorKeys));
    }
}

bool SlotMatches(const Dialer& dialer, SearchMode mode, int slot, std::string_view field,
                 std::string_view pattern) {
    std::string_view entry = dialer.table.slot(slot);
    // Initials are compared with the whole padded field, so "AB" finds only entries whose initials
    // are "AB" and two blanks. The text search takes the trimmed pattern, as the field's trailing
    // blanks would otherwise have to occur in the entry.
    if (mode == SearchMode::Initials) return InitialsMatch(entry, field, dialer.settings.MatchCase);
    return TextMatch(entry, pattern, dialer.settings.MatchCase);
}

// Steps from the current entry towards the end (Down) or the start (Up) of
// the directory and wraps round, so the current entry is tried last. The
// match goes onto the bar; returns whether one was found.
bool FindAndShow(Dialer& dialer, SearchMode mode, std::string_view field, KeyCode direction) {
    const DirectoryTable& table = dialer.table;
    const int first = kFirstEntrySlot;
    // The last three slots of the table come after the final entry, so a LastSlot of 11 makes slot
    // 8 the last one searched.
    const int last = table.LastSlot - 3;
    const int current = table.CurrentEntry;
    std::string_view pattern = TrimTrailingBlanksAndNuls(field);
    auto tryRange = [&](int from, int to, int step) {
        for (int slot = from; step > 0 ? slot <= to : slot >= to; slot += step) {
            if (SlotMatches(dialer, mode, slot, field, pattern)) return slot;
        }
        // Zero can mean "no match" because entries start at kFirstEntrySlot, which is above it.
        return 0;
    };
    int found = 0;
    // With entries in slots 4 to 8 and slot 6 current, Down tries 7, 8, 4, 5, 6 and Up tries 5, 4,
    // 8, 7, 6.
    if (direction == key_code::kDown) {
        found = tryRange(current + 1, last, 1);
        if (found == 0) found = tryRange(first, std::min(current, last), 1);
    } else {
        found = tryRange(std::min(current - 1, last), first, -1);
        if (found == 0) found = tryRange(last, std::max(current, first), -1);
    }
    if (found == 0) return false;
    // The bar is the fourth list row, so the list has to begin three slots before the match.
    ShowList(dialer, found - 3);
    return true;
}

}  // namespace

bool InitialsMatch(std::string_view entry, std::string_view key, int16_t matchCase) {
    std::string_view initials = entry.substr(0, kInitialsWidth);
    // Only -1 makes case count. Otherwise just the entry's side is raised to upper case, so the
    // key must be in upper case already; the field editor is asked for that when MatchCase is 0.
    if (matchCase == -1) return initials == key;
    return UpperCopy(initials) == key;
}

bool TextMatch(std::string_view entry, std::string_view pattern, int16_t matchCase) {
    // The offset is limited to the entry's length because substr throws when it starts past the
    // end; a very short entry is searched as empty text.
    std::string_view searched = entry.substr(std::min<std::size_t>(kNameColumn, entry.size()));
    if (matchCase == -1) return searched.find(pattern) != std::string_view::npos;
    return UpperCopy(searched).find(pattern) != std::string::npos;
}

void SearchDirectory(Dialer& dialer, SearchMode mode) {
    const SearchLayout layout = LayoutFor(mode);
    const int editColor = Attribute(dialer.settings.ColorEdit);
    std::string field(layout.width, ' ');
    SearchKeyLine(dialer, mode);

    enum class Step { Prompt, EditKey, Search, AfterSearch };
    Step step = Step::Prompt;
    KeyCode lastKey = 0;
    for (;;) {
        switch (step) {
            case Step::Prompt:
                // Cleared with each new prompt, so that a failed search can tell whether a match
                // has been shown since.
                dialer.window.ListShown = 0;
                PromptFrame(dialer);
                PromptLine(dialer, layout.prompt);
                ShowMode(dialer, layout.modeWord);
                step = Step::EditKey;
                break;

            case Step::EditKey: {
                int textLength = 0;
                int cursorColumn = layout.column;
                // Worked out again on each pass, so F5 pressed in the field takes effect at the
                // next edit.
                int upperCase = dialer.settings.MatchCase == 0 ? 1 : 0;
                EditField(dialer.screen, field, textLength, lastKey, 0, upperCase, editColor,
                          editColor, kBarRow, layout.column, cursorColumn);
                if (lastKey == key_code::kEsc || lastKey == key_code::kF10) {
                    // Both ways of leaving are handled in AfterSearch, so these keys skip the
                    // search and go there unchanged.
                    step = Step::AfterSearch;
                    break;
                }
                // In the field, Enter starts a downward search; once a search has been made, Enter
                // dials instead.
                if (lastKey == key_code::kEnter) lastKey = key_code::kDown;
                if (IsBlank(field) == 0 &&
                    (lastKey == key_code::kDown || lastKey == key_code::kUp)) {
                    step = Step::Search;
                } else if (lastKey == key_code::kF5) {
                    ToggleMatchCase(dialer);
                } else if (lastKey == key_code::kF6) {
                    ToggleLogging(dialer);
                }
                // Unless a search was chosen, step is still EditKey, and the same field is edited
                // again with its text kept.
                break;
            }

            case Step::Search:
                step = Step::AfterSearch;
                // Every key read in AfterSearch passes through here. Only the arrows search; any
                // other key goes back to AfterSearch, which acts on it.
                if (lastKey != key_code::kDown && lastKey != key_code::kUp) break;
                ShowMode(dialer, "Srch");
                if (!FindAndShow(dialer, mode, field, lastKey)) {
                    ErrorBeep(dialer);
                    // Nothing shown since the prompt: ask again, keeping the key.
                    if (dialer.window.ListShown == 0) step = Step::Prompt;
                }
                break;

            case Step::AfterSearch:
                if (lastKey == layout.newSearchKey) {
                    // A new search starts with an empty field, whereas a failed first search
                    // returns to the prompt with the typed text in place.
                    field.assign(layout.width, ' ');
                    step = Step::Prompt;
                    break;
                }
                if (lastKey == key_code::kF5) {
                    ToggleMatchCase(dialer);
                } else if (lastKey == key_code::kF6) {
                    ToggleLogging(dialer);
                } else if (lastKey == key_code::kEnter) {
                    RunDialCurrentEntry(dialer);
                } else if (lastKey == key_code::kEsc) {
                    BackToView(dialer);
                    return;
                } else if (lastKey == key_code::kF10) {
                    // Unlike Esc, F10 returns without calling BackToView.
                    return;
                }
                ShowMode(dialer, layout.modeWord);
                // Arrow keys match no branch above, so after a search control comes straight to
                // this wait; after a toggle or a dial it arrives here as well, ready for the next
                // key.
                lastKey = GetKey(dialer.screen.machine());
                step = Step::Search;
                break;
        }
    }
}

}  // namespace nuv
