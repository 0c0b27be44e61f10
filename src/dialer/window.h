#pragma once

#include <string_view>

#include "console/keyboard.h"
#include "dialer/browse_commands.h"
#include "dialer/call_log.h"
#include "dialer/status_line.h"
#include "dialer/window_state.h"

namespace nuv {

struct Dialer;

// The dialer window on rows 15 to 25 and the small screen routines its
// commands share. Row 20 is the bar: the current entry, or a prompt.

// Rows 17 to 23 show slots top to top + 6; row 20 (slot top + 3) is the bar
// and its slot becomes CurrentEntry. Sets NextTop = top + 7, ListShown = -1.
void ShowList(Dialer& dialer, int top);
// 7 blanks, the text (at most 69 characters) and blanks to 76 columns at
// row 20, column 3, in ColorBar.
void PromptLine(Dialer& dialer, std::string_view text);
// Lines of 76 "─" on rows 19 and 21 and an empty bar between them.
void PromptFrame(Dialer& dialer);
// Mode word "View", the list around CurrentEntry and the browse key line.
void BackToView(Dialer& dialer);
// ToneFreq hertz for two clock ticks.
void ErrorBeep(Dialer& dialer);
// F5: MatchCase on or off and the indicator.
void ToggleMatchCase(Dialer& dialer);
// "Save Directory (y/n) ?" when the directory has unsaved changes; Y saves.
void AskSave(Dialer& dialer);
// Mode word "Save" and SaveDirectory; a save that fails beeps and says so on
// row 20 until a key is pressed. Returns whether the file was written.
bool SaveDirectoryInWindow(Dialer& dialer);

// Rows 15 to 25 into a buffer and back.
void SaveWindow(Dialer& dialer, ScreenBuffer& buffer);
void RestoreWindow(Dialer& dialer, const ScreenBuffer& buffer);

// InitModem, DialCurrentEntry and ResetModemOnLeave as the dialing code
// plugged them into the window (ModemCommands); Enter runs RunDialCurrentEntry.
void RunInitModem(Dialer& dialer);
void RunDialCurrentEntry(Dialer& dialer);
void RunResetModemOnLeave(Dialer& dialer);

// The title bar's clock on (with SysTime set) and off again.
void ClockOn(Dialer& dialer);
void ClockOff(Dialer& dialer);

// The cursor, its shape and the rows under the window as they were before
// the window came.
void PutScreenBack(Dialer& dialer);

// Turns the banner (or a saved window image) on rows 15 to 25 into the
// working window: title bar, indicators, key line, frame, markers, list.
void BuildWindow(Dialer& dialer);
// Clock (NUVR), modem set-up, mode word "View" (NUVN), log header.
void StartStay(Dialer& dialer);

// NUVN from the end of its start-up to the end of the program: banner,
// window, directory, stay, loop, save question and the screen put back.
void RunNonResidentWindow(Dialer& dialer);

}  // namespace nuv
