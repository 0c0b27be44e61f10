#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "config/settings.h"
#include "console/dos_services.h"
#include "console/edit_field.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "pc/far_ptr.h"

namespace nuv {

// The rows the form covers, saved at start and put back on leaving.
constexpr int kFormTop = 14;
constexpr int kFormBottom = 25;
constexpr int kFormWidth = 80;
constexpr int kSavedCells = (kFormBottom - kFormTop + 1) * kFormWidth;

// Where in the program's code segment the capture's keyboard handler lives,
// and where in its data segment (past the DOS transfer area) the mailbox
// the handler writes.
constexpr uint16_t kCaptureHandlerOffset = 0x0040;
constexpr uint16_t kCaptureMailboxOffset = DosServices::kTransferSize;

// The hot key as the form shows it: the mask text at row 23, column 67 and
// the scan text at column 76, two characters each (the mask may be empty).
struct HotKeyTexts {
    std::string mask;
    std::string scan;
};

// Everything NUVC keeps while it runs: the settings being edited, the two
// form attributes fixed at start, the key that ended the last editor, and
// what it puts back on leaving.
struct Setup {
    Setup(DosServices& dosServices, uint16_t codeSegment, uint16_t dataSegment)
        : dos(dosServices),
          screen(dosServices.machine()),
          editor(screen),
          captureHandler{codeSegment, kCaptureHandlerOffset},
          captureMailbox{dataSegment, kCaptureMailboxOffset} {}
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;

    pc::Machine& machine() { return dos.machine(); }

    DosServices& dos;
    Screen screen;
    ResumableFieldEditor editor;
    pc::FarPtr captureHandler;
    pc::FarPtr captureMailbox;

    int displayType = 0;
    std::string configPath;
    Settings settings;

    // The loaded ColorHighlight and ColorEdit: colours edited in the form
    // change the stored values only.
    int normalAttribute = 0;
    int activeAttribute = 0;

    KeyCode lastKey = 0;
    HotKeyTexts hotKey;

    int keptCursorRow = 1;
    int keptCursorColumn = 1;
    CursorShape keptCursorShape;
    std::array<uint16_t, kSavedCells> savedRows{};
};

}  // namespace nuv
