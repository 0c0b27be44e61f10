// nuvkeys: shows what the terminal sends for each key and what a program
// running on the PC gets for it, to find out why a key does not work.
//
// The terminal is set up exactly as the programs set it up. For every key
// it prints the bytes the terminal sent, the key they were decoded into, the
// scan codes the PC keyboard sends for it, and the word that INT 16h 00h
// returns to a program with the KeyCode made of it. q twice or Ctrl+C ends.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "host/poll_event_loop.h"
#include "host/real_clock.h"
#include "host/stdout_sink.h"
#include "host/terminal/cp437.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/scan_code_encoder.h"
#include "host/terminal/terminal_console.h"
#include "host/terminal/terminal_session.h"
#include "pc/bios/bios.h"
#include "pc/machine.h"
#include "pc/output_sink.h"
#include "pc/speaker.h"

namespace {

using namespace pc;

// Masked to one byte, so the result has exactly two digits: 5 gives "05".
std::string hex2(unsigned value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", value & 0xFF);
    return buf;
}

// The bytes as one can type them into a bug report: \e for Esc, ^X for
// control bytes, \xHH beyond ASCII.
std::string printable(const std::string& raw) {
    std::string out;
    for (unsigned char c : raw) {
        if (c == 0x1B) {
            out += "\\e";
        } else if (c < 0x20) {
            out += '^';
            // Adding 40h turns a control byte into its letter: 03h becomes ^C, and 00h becomes ^@.
            out += static_cast<char>(c + 0x40);
        } else if (c == 0x7F) {
            out += "^?";
        } else if (c == '\\') {
            // A backslash is doubled so that it cannot be mistaken for the start of \e or \xHH.
            out += "\\\\";
        } else if (c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x" + hex2(c);
        }
    }
    return out;
}

// The order is fixed and each name ends in a plus, so a key name can follow directly: Ctrl and
// Shift give "Ctrl+Shift+".
std::string modifierText(Modifiers m) {
    std::string out;
    if (m.ctrl) out += "Ctrl+";
    if (m.alt) out += "Alt+";
    if (m.shift) out += "Shift+";
    return out;
}

std::string actionText(KeyAction a) {
    switch (a) {
        case KeyAction::Press:
            return " press";
        case KeyAction::Repeat:
            return " repeat";
        case KeyAction::Release:
            return " release";
        // A stroke adds no word to the line, unlike a press, repeat or release.
        case KeyAction::Stroke:
            break;
    }
    return "";
}

std::string describe(const KeyEvent& e) {
    switch (e.type) {
        case KeyEventType::Key:
            return modifierText(e.modifiers) + pcKeyName(e.key) + actionText(e.action);
        case KeyEventType::Character: {
            char buf[16];
            // Four digits is a minimum, not a limit: U+0041, but U+1F600 in full. Eight digits
            // would still fit the buffer.
            std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(e.codepoint));
            std::string text = modifierText(e.modifiers) + "character " + buf;
            // The result is empty for a character the code page lacks, and the text then says so
            // instead of giving a byte.
            auto byte = Cp437::fromUnicode(e.codepoint);
            text += byte ? " (code page 437: " + hex2(*byte) + "h)" : " (not in code page 437)";
            if (e.pasted) text += " pasted";
            return text + actionText(e.action);
        }
        case KeyEventType::PasteBegin:
            return "paste begins";
        case KeyEventType::PasteEnd:
            return "paste ends";
        case KeyEventType::FocusIn:
            return "window got the focus";
        case KeyEventType::FocusOut:
            return "window lost the focus (held keys let go)";
        case KeyEventType::KeyboardProtocol:
            return "keyboard protocol reply";
        case KeyEventType::DeviceAttributes:
            return "device attributes reply";
        case KeyEventType::ModeReport:
            return "mode report";
        case KeyEventType::Unrecognised:
            return "not a key";
    }
    return "?";
}

std::string charsetText(TerminalCharset c) {
    switch (c) {
        case TerminalCharset::Utf8:
            return "UTF-8";
        case TerminalCharset::Latin1:
            return "Latin-1";
        case TerminalCharset::Ascii:
            return "ASCII (lines drawn with the terminal's line set)";
    }
    return "?";
}

int run() {
    TerminalSessionOptions options;
    options.alternateScreen = false;  // the lines stay on the screen for a bug report
    // The objects below are destroyed in reverse order, so the console goes before the machine,
    // event loop and session it was built on. Keep the session ahead of them when adding to this
    // list.
    TerminalSession session(options);
    RealClock clock;
    PollEventLoop events(clock);
    SilentSpeaker speaker;
    StdoutSink output;
    Machine machine({clock, events, speaker, output}, {});
    Bios bios(machine);
    // The machine's screen is not shown, since the report lines are written to the same terminal
    // through the session.
    TerminalConsole console(
        machine, events, session,
        {.showScreen = false, .escapeTimeout = escapeDelayFrom(std::getenv("ESCDELAY"))});

    // The carriage return brings each line back to the left edge even where the terminal does not
    // add one to a newline.
    auto say = [&](const std::string& line) { session.write(line + "\r\n"); };
    const char* term = std::getenv("TERM");
    say("nuvkeys: TERM=" + std::string(term ? term : "(unset)") + ", " +
        charsetText(session.capabilities().charset) + ", keyboard protocol " +
        (session.keyboardFlags() ? "on (flags " + std::to_string(session.keyboardFlags()) + ")"
                                 : std::string("off")) +
        (session.eightBitMeta() ? ", Alt sets the eighth bit" : ""));
    say("Press keys. q twice or Ctrl+C ends.");

    // Prints the first half of the report: the raw bytes, the decoded event and the scan codes.
    // The loop below prints the other half, what INT 16h returns. An event without scan codes,
    // such as a focus change, still gets its line here.
    console.keyboard().setObserver([&](const KeyEvent& e, const std::vector<uint8_t>& codes) {
        std::string line = "  " + printable(e.raw) + "  (";
        for (size_t i = 0; i < e.raw.size(); ++i) {
            // The same bytes again in hex, blanks between them: the up arrow's usual sequence
            // shows as \e[A  (1B 5B 41).
            line += (i ? " " : "") + hex2(static_cast<unsigned char>(e.raw[i]));
        }
        line += ")";
        while (line.size() < 34) line += ' ';
        // Short lines were padded to 34 columns so the arrows line up; longer byte sequences push
        // theirs to the right.
        line += " -> " + describe(e);
        if (!codes.empty()) {
            line += "   scan codes";
            for (uint8_t c : codes) line += " " + hex2(c);
        }
        say(line);
    });

    bool lastWasQ = false;
    for (;;) {
        Registers r;
        // AH = 00h asks the BIOS to wait for a key and take it from the buffer. The registers are
        // fresh on each round because the answer comes back in the same AX.
        r.ax = 0x0000;
        machine.interrupt(0x16, r);
        uint16_t word = r.ax;
        uint8_t character = word & 0xFF;
        // The low byte is the character and the high byte the scan code. A key without a character
        // becomes its negated scan code: F1 returns 3B00h, which gives -59.
        int keyCode = character != 0 ? character : -(word >> 8);
        say("      INT 16h: " + hex2(character) + "/" + hex2(word >> 8) + "h   KeyCode " +
            std::to_string(keyCode));
        // The whole word is compared, scan code included, so character 03h with another scan code
        // does not end the loop.
        if (word == 0x2E03) break;  // Ctrl+C
        bool isQ = character == 'q' || character == 'Q';
        if (isQ && lastWasQ) break;
        // Only two in a row count: any other key between them starts the count again. Upper and
        // lower case may be mixed, so q then Q ends too.
        lastWasQ = isQ;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Both options are answered before the terminal is set up, and the first one found wins. Other
    // arguments are passed over.
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help") {
            std::fputs(
                "Usage: nuvkeys\n"
                "       nuvkeys --help | --version\n"
                "Shows, for every key pressed, the bytes the terminal sends, the key they\n"
                "are decoded into, the PC's scan codes and what a program gets for it.\n"
                "q twice or Ctrl+C ends. More in nuvkeys(1).\n",
                stdout);
            return 0;
        }
        if (argument == "--version") {
            std::fputs("nuvkeys (NUV) " NUV_VERSION "\n", stdout);
            return 0;
        }
    }
    // Catching here makes sure the stack unwinds, so the session in run() is destroyed before the
    // message is printed. An uncaught exception might end the program without running its
    // destructor.
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nuvkeys: %s\n", e.what());
        return 1;
    }
}
