/*
 * Reads keys one at a time and turns each into a list movement, a command or a request to leave.
 * RunBrowseLoop saves the window after each key, and DispatchBrowseKey acts on the key. They
 * communicate through the window state: a command sets restoreFlag to get the saved window back,
 * and leave to end the loop. Both are acted on only after the command has returned.
 */
#include "dialer/browse_loop.h"

#include <algorithm>

#include "console/text.h"
#include "dialer/dialer.h"
#include "dialer/help_screen.h"
#include "dialer/window.h"

namespace nuv {
namespace {

constexpr int kEntryNameOffset = 6;  // the name's first letter: entry column 7

// Searches from the first entry and shows the first name that starts with the letter, or beeps
// when there is none. The typed letter is upper-cased, while the stored one is compared as it is.
void JumpToLetter(Dialer& dialer, KeyCode key) {
    int letter = UpperAscii(static_cast<char>(key));
    const DirectoryTable& table = dialer.table;
    // The match goes three slots below the top of the list. Stopping at LastSlot - 3 keeps that
    // top at or above LastSlot - 6, the lowest top the movement keys use.
    for (int slot = kFirstEntrySlot; slot <= table.LastSlot - 3; ++slot) {
        if (static_cast<uint8_t>(table.slot(slot)[kEntryNameOffset]) == letter) {
            ShowList(dialer, slot - 3);
            return;
        }
    }
    ErrorBeep(dialer);
}

bool IsLetter(KeyCode key) {
    return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
}

// Esc: NUVN asks before it ends; the answer's screen goes again either way.
void LeaveOnEsc(Dialer& dialer) {
    WindowState& window = dialer.window;
    if (dialer.profile.kind == DialerKind::Resident) {
        window.leave = LeaveKey::Esc;
        return;
    }
    PromptFrame(dialer);
    PromptLine(dialer, "Exit to DOS (y/n) ?");
    KeyCode answer = GetKey(dialer.dos.machine());
    // Set before the answer is looked at, so the prompt is removed after a yes as well as a no.
    window.restoreFlag = true;
    if (IsYes(answer)) {
        AskSave(dialer);
        window.leave = LeaveKey::Esc;
    }
}

// Unlike Esc, F10 does not ask whether to leave; NUVN still offers to save first.
void LeaveOnF10(Dialer& dialer) {
    if (dialer.profile.kind == DialerKind::NonResident) AskSave(dialer);
    dialer.window.leave = LeaveKey::F10;
}

}  // namespace

void DispatchBrowseKey(Dialer& dialer, KeyCode key) {
    WindowState& window = dialer.window;
    // The last top leaves seven slots in view: with LastSlot 100 it is 94, for slots 94 to 100.
    const int lastTop = dialer.table.LastSlot - 6;
    switch (key) {
        case key_code::kF1:
            ShowHelpScreen(dialer);
            window.restoreFlag = true;
            return;
        case key_code::kF2:
            ChooseDirectoryFile(dialer);
            return;
        case key_code::kF3:
            SearchDirectory(dialer, SearchMode::Initials);
            return;
        case key_code::kF4:
            SearchDirectory(dialer, SearchMode::Text);
            return;
        case key_code::kF5:
            ToggleMatchCase(dialer);
            return;
        case key_code::kF6:
            ToggleLogging(dialer);
            return;
        case key_code::kF7:
            EditDirectory(dialer);
            return;
        case key_code::kEnter:
            RunDialCurrentEntry(dialer);
            return;
        // Moving down checks only the lower end of the list, moving up only
        // the upper end, so an empty directory can show slot 0.
        case key_code::kPgDn:
            // NextTop counts as seven past the top now shown, so these keys move by 7 or by 1.
            // With NextTop 20 the top is 13, and the new top is 20 for PgDn, 14 for Down, 6 for
            // PgUp and 12 for Up.
            ShowList(dialer, std::min(window.NextTop + 0, lastTop));
            return;
        case key_code::kDown:
            ShowList(dialer, std::min(window.NextTop - 6, lastTop));
            return;
        case key_code::kPgUp:
            ShowList(dialer, std::max(window.NextTop - 14, 1));
            return;
        case key_code::kUp:
            ShowList(dialer, std::max(window.NextTop - 8, 1));
            return;
        case key_code::kHome:
            ShowList(dialer, 1);
            return;
        case key_code::kEnd:
            ShowList(dialer, lastTop);
            return;
        case key_code::kEsc:
            LeaveOnEsc(dialer);
            return;
        case key_code::kF10:
            LeaveOnF10(dialer);
            return;
        default:
            // Only plain letters get through, so JumpToLetter can narrow the key code to a char
            // without loss.
            if (IsLetter(key)) JumpToLetter(dialer, key);
            return;
    }
}

LeaveKey RunBrowseLoop(Dialer& dialer) {
    WindowState& window = dialer.window;
    // The window state outlives a run of the loop; an Esc or F10 left from an earlier run would
    // end this one before its first key.
    window.leave = LeaveKey::None;
    while (window.leave == LeaveKey::None) {
        KeyCode key = GetKey(dialer.dos.machine());
        // Saved after the wait for the key, so the copy also holds what changed on screen during
        // the wait.
        SaveWindow(dialer, window.KeySave);
        window.restoreFlag = false;
        DispatchBrowseKey(dialer, key);
        if (window.restoreFlag) RestoreWindow(dialer, window.KeySave);
    }
    return window.leave;
}

}  // namespace nuv
