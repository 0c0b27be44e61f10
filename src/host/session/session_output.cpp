/*
 * Passes a hosted program's output to the terminal and keeps an emulated screen, and a text mirror
 * of it, in step. write() runs the bytes past the mode tracker, cuts them at screen switches and
 * gives the rest to pass(). While pipelined, a worker feeds the screen, so settle() has to come
 * before the screen is touched directly. Between printTo() and passthrough(), output goes to a
 * console instead.
 */
#include "host/session/session_output.h"

#include <cstring>

#include "host/session/screen_restore.h"
#include "host/terminal/cp437.h"

namespace pc {

void SessionOutput::attach(EmulatedScreen* screen, TextMirror* mirror, TerminalModes* modes,
                           TerminalWriter terminal, std::function<void()> push) {
    screen_ = screen;
    mirror_ = mirror;
    modes_ = modes;
    terminal_ = std::move(terminal);
    push_ = std::move(push);
    pipelined_ = false;
    worker_.reset();
    // pipelined_ can only be turned on when a worker exists, so pass() uses worker_ unchecked.
    if (screen_) {
        worker_ = std::make_unique<MirrorWorker>(
            [this](std::string_view bytes) { screen_->write(bytes); });
    }
}

void SessionOutput::detach() {
    // The worker's callback writes through screen_, so the worker goes before the pointer is
    // cleared.
    worker_.reset();
    pipelined_ = false;
    screen_ = nullptr;
    mirror_ = nullptr;
    modes_ = nullptr;
    terminal_ = nullptr;
    push_ = nullptr;
}

void SessionOutput::setPipelined(bool on) {
    if (on == pipelined_ || !worker_) return;
    if (!on) {
        worker_->catchUp();
        // pass() leaves the mirror alone while pipelined, so it is brought up to date here.
        if (mirror_) mirror_->update(*screen_);
    }
    pipelined_ = on;
}

void SessionOutput::settle() {
    if (worker_) worker_->catchUp();
}

void SessionOutput::push() {
    if (push_) push_();
    if (worker_) worker_->push();
}

void SessionOutput::printTo(EmulatedScreen* console, TextMirror* consoleMirror) {
    console_ = console;
    consoleMirror_ = consoleMirror;
    printed_.clear();
}

// Hands back the bytes as they were written, not their UTF-8 form.
std::string SessionOutput::passthrough() {
    console_ = nullptr;
    consoleMirror_ = nullptr;
    std::string printed;
    printed.swap(printed_);
    return printed;
}

void SessionOutput::write(std::string_view bytes) {
    if (console_) {
        printed_.append(bytes);
        for (char ch : bytes) {
            int before = console_->cursorColumn();
            console_->write(dosTextToUtf8(std::string_view(&ch, 1)));
            // The PC's console moves on to the next row as soon as a
            // character fills the last column; a terminal waits for the next one.
            int last = console_->columns() - 1;
            auto b = static_cast<uint8_t>(ch);
            bool printable = b >= 0x20 || (b != '\r' && b != '\n' && b != '\b' && b != '\t' &&
                                           b != 0x07 && b != 0);
            // With 80 columns, a character printed at column 79 leaves the cursor there and gets
            // the line break; one printed at 78 also ends at 79, but before is 78, so none is
            // added.
            if (printable && before == last && console_->cursorColumn() == last)
                console_->write("\r\n");
        }
        if (consoleMirror_) consoleMirror_->update(*console_);
        return;
    }
    switches_.clear();
    bool found = expectedSequences_ && bytes.size() == expected_.size() &&
                 std::memcmp(bytes.data(), expected_.data(), bytes.size()) == 0;
    if (modes_ && found) {
        OutputScanner::trackFound(bytes, *expectedSequences_, *modes_, &switches_);
    } else if (modes_) {
        OutputScanner::track(bytes, *modes_, &switches_);
    }
    expect({}, nullptr);
    if (switches_.empty() || !screen_) {
        pass(bytes);
        return;
    }
    // A switch at 40 to 48 of 100 bytes passes 0-39 and 48-99; the terminal gets a repaint in its
    // place, preceded by the sequence itself only on a full reset.
    size_t from = 0;
    for (const OutputScanner::ScreenSwitch& s : switches_) {
        std::string_view sequence = bytes.substr(s.start, s.end - s.start);
        pass(bytes.substr(from, s.start - from));
        // Bytes still queued in the worker must reach the screen before the switch does.
        settle();
        screen_->write(sequence);
        if (mirror_ && !pipelined_) mirror_->update(*screen_);
        if (terminal_) {
            std::string out;
            if (s.fullReset) out = std::string(sequence) + reentry_;
            terminal_(out + repaintWhole(*screen_, s.modes));
        }
        from = s.end;
    }
    pass(bytes.substr(from));
}

void SessionOutput::pass(std::string_view bytes) {
    if (bytes.empty()) return;
    if (terminal_) terminal_(bytes);
    if (pipelined_) {
        worker_->feedSoon(bytes);
        return;
    }
    if (screen_) {
        screen_->write(bytes);
        if (mirror_) mirror_->update(*screen_);
    }
}

std::string SessionOutput::dosTextToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto b = static_cast<uint8_t>(ch);
        if (b == '\r' || b == '\n' || b == '\b' || b == '\t') {
            out.push_back(ch);
        } else if (b == 0x07 || b == 0x00) {
            // The bell rings through the speaker, not on the screen.
        } else if (b >= 0x20 && b < 0x7F) {
            out.push_back(ch);
        } else {
            // Other control bytes, ESC included, and 0x7F are looked up as characters, not obeyed.
            out += utf8Encode(Cp437::toUnicode(b));
        }
    }
    return out;
}

}  // namespace pc
