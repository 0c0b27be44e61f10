#include "dialer/editor.h"

#include <string>

#include "console/edit_field.h"
#include "console/keyboard.h"
#include "dialer/dialer.h"
#include "dialer/status_line.h"
#include "dialer/window.h"
#include "dialer/window_layout.h"
#include "entries/directory_table.h"
#include "entries/entry_sort.h"

namespace nuv {
namespace {

// The editor's "keep the edit buffer" key: set for every key it does not act on.
constexpr KeyCode kKeepBuffer = 1;

struct ColumnRange {
    int first, last;
};
constexpr ColumnRange kEditorKeyNames[] = {{8, 9},   {17, 18}, {25, 26}, {33, 34},
                                           {42, 45}, {54, 57}, {66, 68}};

void EditorKeyLine(Dialer& dialer) {
    std::string line = "       F2:Save  F3:Add  F4:Del  F5:Sort  AltC:Clear  AltR:Rest ";
    line += cp437::kMiddleDot;
    line += " Esc:Exit       ";
    dialer.screen.PrintAt(line, kKeyLineRow, 1, Attribute(dialer.settings.ColorGeneral));
    for (const ColumnRange& range : kEditorKeyNames) HiLite(dialer, range.first, range.last);
}

// Rows 17 to 23 around the current entry, row 20 in the edit colour.
void DrawEditRows(Dialer& dialer) {
    const DirectoryTable& table = dialer.table;
    for (int row = kFirstListRow; row <= kLastListRow; ++row) {
        std::string line = " ";
        line += table.slot(table.CurrentEntry + (row - kEditRow));
        line += ' ';
        int16_t color = row == kEditRow ? dialer.settings.ColorEdit : dialer.settings.ColorGeneral;
        dialer.screen.PrintAt(line, row, 3, Attribute(color));
    }
}

void DeleteCurrentEntry(DirectoryTable& table) {
    bool wasLast = table.LastSlot - table.CurrentEntry == 3;
    table.deleteEntry(table.CurrentEntry);
    if (wasLast) --table.CurrentEntry;
    table.DirectoryChanged = -1;
}

}  // namespace

int NextTabColumn(int c) {
    if (c < 7) return 10;
    if (c <= 33) return 37;
    if (c <= 60) return 64;
    if (c == 61) return 61;
    return 1;
}

void EditDirectory(Dialer& dialer) {
    DirectoryTable& table = dialer.table;
    const int editColor = Attribute(dialer.settings.ColorEdit);
    std::string buffer(kEntryWidth, ' ');
    std::string previousText;
    KeyCode lastKey = 0;
    bool added = false;
    const int16_t changedOnEntry = table.DirectoryChanged;

    // An empty directory opens on a new blank entry, so that its first entry
    // can be written; left blank, it goes again and the editor ends.
    if (table.entryCount() == 0) {
        table.CurrentEntry = kFirstEntrySlot;
        if (!table.insertEntry(kFirstEntrySlot)) {
            ErrorBeep(dialer);
            return;
        }
        added = true;
    }

    EditorKeyLine(dialer);
    for (;;) {
        int cursorColumn = kEditFirstColumn;
        DrawEditRows(dialer);
        if (lastKey != kKeepBuffer) {
            buffer = table.slot(table.CurrentEntry);
            previousText = buffer;
        }
        for (;;) {
            ShowMode(dialer, "Edit");
            int textLength = 0;
            EditField(dialer.screen, buffer, textLength, lastKey, 0, 0, editColor, editColor,
                      kEditRow, kEditFirstColumn, cursorColumn);
            if (lastKey != key_code::kTab) break;
            cursorColumn = NextTabColumn(cursorColumn);
        }

        bool abandonedAddRemoved = false;
        if (IsBlank(buffer) == 0) {
            table.setSlot(table.CurrentEntry, buffer);
            if (buffer != previousText) table.DirectoryChanged = -1;
        } else if (added) {
            if (lastKey != key_code::kF4) {
                DeleteCurrentEntry(table);
                abandonedAddRemoved = true;
            }
            if (lastKey == key_code::kDown) --table.CurrentEntry;
        }
        added = false;

        if (table.entryCount() == 0) {
            // Only the blank entry of an empty directory was there, and it has
            // gone again: the directory is as it was.
            table.CurrentEntry = kFirstEntrySlot;
            table.DirectoryChanged = changedOnEntry;
            break;
        }

        switch (lastKey) {
            case key_code::kDown:
                if (table.CurrentEntry + 1 != table.LastSlot - 2) ++table.CurrentEntry;
                break;
            case key_code::kUp:
                if (table.CurrentEntry - 1 > 3) --table.CurrentEntry;
                break;
            case key_code::kPgDn:
                table.CurrentEntry += 6;
                if (table.CurrentEntry >= table.LastSlot - 2)
                    table.CurrentEntry = table.LastSlot - 3;
                break;
            case key_code::kPgUp:
                table.CurrentEntry -= 6;
                if (table.CurrentEntry <= 3) table.CurrentEntry = kFirstEntrySlot;
                break;
            case key_code::kCtrlHome:
                table.CurrentEntry = kFirstEntrySlot;
                break;
            case key_code::kCtrlEnd:
                table.CurrentEntry = table.LastSlot - 3;
                break;
            case key_code::kF2:
                SaveDirectoryInWindow(dialer);
                break;
            case key_code::kF3:
                if (table.insertEntry(table.CurrentEntry)) {
                    added = true;
                    table.DirectoryChanged = -1;
                } else {
                    ErrorBeep(dialer);
                }
                break;
            case key_code::kF4:
                if (table.LastSlot > 7) {
                    DeleteCurrentEntry(table);
                } else {
                    ErrorBeep(dialer);
                }
                break;
            case key_code::kF5:
                ShowMode(dialer, "Sort");
                SortEntries(table);
                table.CurrentEntry = kFirstEntrySlot;
                table.DirectoryChanged = -1;
                break;
            case key_code::kEsc:
                BackToView(dialer);
                return;
            default:
                // The buffer is kept for the next pass, unless the entry it was
                // typed for has just gone: then the entry now current is loaded,
                // so that what is typed next does not land on another entry.
                if (!abandonedAddRemoved) lastKey = kKeepBuffer;
                break;
        }
    }
    BackToView(dialer);
}

}  // namespace nuv
