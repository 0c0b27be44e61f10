#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/session/emulated_screen.h"
#include "host/session/mirror_worker.h"
#include "host/session/terminal_modes.h"
#include "host/session/text_mirror.h"
#include "pc/output_sink.h"

namespace pc {

class Machine;

// The machine's standard output in a session. A hosted program's output
// goes to the real terminal unchanged, into the emulated screen, and from
// there into text video memory. What the machine's own programs print
// (code page 437 text through DOS) lands on a screen the way DOS's console
// puts it there: in text memory and the BIOS cursor, with line wrap at the
// PC screen's edge, and is kept for whoever asked the program to run.
// Output may be mirrored on a thread of its own (setPipelined), so the
// terminal is not held up while the screen takes it in.
// The session keeps the terminal on its alternate screen for as long as it
// runs, so a program's own switch between the normal and the alternate
// screen does not reach the terminal as it is (leaving the alternate screen
// would show what was there before the session): the screen it switches to
// is painted from the emulated screen instead. A reset of the terminal
// (RIS) goes through, and is followed by what puts the terminal back on
// the session's screen (setReentry), for the terminals whose reset leaves
// the alternate screen.
class SessionOutput : public OutputSink {
  public:
    // Writes hosted output to the terminal; it may wait for push().
    using TerminalWriter = std::function<void(std::string_view)>;

    SessionOutput() = default;
    // The session's screen, its mirror and mode tracking, and the terminal.
    void attach(EmulatedScreen* screen, TextMirror* mirror, TerminalModes* modes,
                TerminalWriter terminal, std::function<void()> push = {});
    // Lets go of them (the screen's thread first finishes what it has).
    void detach();
    // What takes the terminal to the session's screen, sent after a hosted
    // program has reset the terminal.
    void setReentry(std::string bytes) { reentry_ = std::move(bytes); }

    // While pipelined, the emulated screen takes the hosted output on a
    // thread of its own and text memory is not kept up to date (the modes
    // are tracked here, as they come). Turning it off first brings the
    // screen and text memory up to date, so that from then on text memory
    // follows every write again.
    void setPipelined(bool on);
    bool pipelined() const { return pipelined_; }
    // Returns once the screen has taken all output so far: whoever reads
    // or changes it calls this first.
    void settle();
    // Hosted output is handed on in batches while it comes in a burst:
    // whoever writes it calls this when the burst pauses, so that nothing
    // waits.
    void push();

    // Until passthrough(): text goes onto `console` (whose mirror keeps text
    // memory) and is kept.
    void printTo(EmulatedScreen* console, TextMirror* consoleMirror);
    // Hosted output from here on; returns what was printed since printTo.
    std::string passthrough();
    bool passingThrough() const { return console_ == nullptr; }

    void write(std::string_view bytes) override;
    // The next write is expected to be `bytes` (which stay where they are
    // until then), whose sequences OutputScanner::boundary found: if it is,
    // they are not looked for again. Expecting {} forgets it.
    void expect(std::string_view bytes, const std::vector<OutputScanner::Span>* sequences) {
        expected_ = bytes;
        expectedSequences_ = sequences;
    }

    // DOS console text (code page 437, CR LF, BS, TAB) as UTF-8 for a terminal.
    static std::string dosTextToUtf8(std::string_view text);

  private:
    // Hosted output with no switch of screens in it.
    void pass(std::string_view bytes);

    EmulatedScreen* screen_ = nullptr;
    TextMirror* mirror_ = nullptr;
    TerminalModes* modes_ = nullptr;
    TerminalWriter terminal_;
    std::function<void()> push_;
    EmulatedScreen* console_ = nullptr;
    TextMirror* consoleMirror_ = nullptr;
    std::string printed_;
    bool pipelined_ = false;
    std::vector<OutputScanner::ScreenSwitch> switches_;
    std::string reentry_;
    std::string_view expected_;
    const std::vector<OutputScanner::Span>* expectedSequences_ = nullptr;
    // Last, so that it stops before what its job touches goes.
    std::unique_ptr<MirrorWorker> worker_;
};

}  // namespace pc
