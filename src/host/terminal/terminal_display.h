#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/terminal_renderer.h"
#include "host/terminal/terminal_session.h"
#include "pc/timed_device.h"

namespace pc {

class Machine;

// Shows a machine's text screen on a terminal. A frame is drawn before the
// machine sleeps, and every kBusyInterval while it runs without sleeping,
// but only when machine memory was written since the last one (video
// memory and the cursor live there), so a waiting program costs nothing.
class TerminalDisplay : public TimedDevice {
  public:
    using Writer = std::function<void(std::string_view)>;
    static constexpr Nanos kBusyInterval = 100 * kMillisecond;

    TerminalDisplay(Machine& machine, TerminalCapabilities capabilities, TerminalSize terminal,
                    Writer write);
    ~TerminalDisplay() override;
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    // Draws what changed since the last frame.
    void refresh();
    // Draws everything again (after something else wrote to the terminal).
    void repaint();
    // The terminal has a new size: the machine's screen keeps its size and
    // is shown again from the top-left corner, surrounded by blanks. A
    // terminal too small for it shows a message instead until it is large
    // enough again.
    void resize(TerminalSize terminal);
    TerminalSize terminalSize() const { return terminal_; }

    void advanceTo(Nanos now) override;
    Nanos nextEventTime() const override { return kNever; }

  private:
    void draw();

    Machine& machine_;
    TerminalRenderer renderer_;
    TextScreen screen_;  // the last capture, its storage kept for the next
    TerminalSize terminal_;
    bool noticeShown_ = false;
    Writer write_;
    int observerId_ = 0;
    uint64_t drawnWrites_ = 0;
    bool stale_ = true;
    Nanos lastDraw_ = 0;
};

}  // namespace pc
