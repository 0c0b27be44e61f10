/*
 * Turns changes in the machine's memory write count into terminal output. The idle observer and
 * advanceTo() both go through refresh(), which compares the counts, while repaint() and resize()
 * call draw() directly. draw() records the count, then passes the renderer's bytes to write_.
 */
#include "host/terminal/terminal_display.h"

#include "pc/machine.h"
#include "pc/text_screen.h"

namespace pc {

TerminalDisplay::TerminalDisplay(Machine& machine, TerminalCapabilities capabilities,
                                 TerminalSize terminal, Writer write)
    : machine_(machine),
      renderer_(std::move(capabilities), terminal.rows, terminal.columns),
      terminal_(terminal),
      write_(std::move(write)) {
    observerId_ = machine_.addIdleObserver([this] { refresh(); });
    machine_.addTimedDevice(*this);
}

TerminalDisplay::~TerminalDisplay() {
    machine_.removeTimedDevice(*this);
    machine_.removeIdleObserver(observerId_);
}

void TerminalDisplay::refresh() {
    if (stale_ || machine_.memoryWrites() != drawnWrites_) draw();
}

void TerminalDisplay::repaint() {
    renderer_.invalidate();
    draw();
}

void TerminalDisplay::resize(TerminalSize terminal) {
    terminal_ = terminal;
    // The message is written once per size, so a terminal still too small gets it again.
    noticeShown_ = false;
    renderer_.resize(terminal.rows, terminal.columns);
    draw();
}

void TerminalDisplay::advanceTo(Nanos now) {
    // draw() sets lastDraw_ too, so a frame drawn on idle at 250 ms holds this off until 350 ms.
    if (now - lastDraw_ < kBusyInterval) return;
    lastDraw_ = now;
    refresh();
}

void TerminalDisplay::draw() {
    drawnWrites_ = machine_.memoryWrites();
    stale_ = false;
    lastDraw_ = machine_.now();
    if (std::vector<std::string> notice = terminalTooSmallNotice(terminal_); !notice.empty()) {
        if (!noticeShown_) write_(renderer_.notice(notice));
        noticeShown_ = true;
        return;
    }
    captureScreen(machine_, screen_);
    std::string bytes = renderer_.frame(screen_);
    if (!bytes.empty()) write_(bytes);
}

}  // namespace pc
