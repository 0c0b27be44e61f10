// The scanner that cuts a hosted program's output into pieces and tracks its
// modes skips runs of text and sequence parameters many bytes at a time.
// Here it is held to a plain byte-at-a-time walk of the same parser (the
// reference below), at every limit and on pieces cut at every boundary.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "host/session/terminal_modes.h"

namespace {

using pc::OutputScanner;
using pc::TerminalModes;

// Where the walk stands between two bytes. StringEscape is an ESC seen inside a string: it ends
// the string only if a backslash follows, and otherwise turns out to be the start of a new
// sequence.
enum class State { Ground, Escape, EscapeIntermediate, Csi, String, StringEscape, Utf8 };

// Every boundary (end positions) and every sequence (start, end), one byte at a time.
struct Walked {
    // Positions one past the last byte of a piece, in rising order, so each can be used directly
    // as the length of a prefix.
    std::vector<size_t> boundaries;
    std::vector<std::pair<size_t, size_t>> sequences;
};

// Walks from Ground to the end of the bytes. "ab\x1b[?1h" gives the boundaries 1, 2 and 7 and the
// sequence (2, 7). Whatever is still unfinished at the end, a sequence or a UTF-8 character,
// leaves neither a boundary nor a sequence.
Walked referenceWalk(std::string_view bytes) {
    Walked out;
    State state = State::Ground;
    size_t start = 0;
    int utf8Left = 0;
    auto sequence = [&](size_t from, size_t to) { out.sequences.emplace_back(from, to); };
    auto boundary = [&](size_t end) { out.boundaries.push_back(end); };
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        switch (state) {
            case State::Ground:
                if (b == 0x1B) {
                    state = State::Escape;
                    start = i;
                } else if (b >= 0xC2 && b <= 0xF4) {
                    // The continuation bytes still to come, told from the lead byte: 0xC3 waits
                    // for one, 0xE4 for two, 0xF0 for three.
                    utf8Left = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
                    state = State::Utf8;
                } else {
                    // SO and SI change the character set in use, so they count as sequences of one
                    // byte. Other bytes here, stray continuation bytes and invalid leads included,
                    // are only boundaries.
                    if (b == 0x0E || b == 0x0F) sequence(i, i + 1);
                    boundary(i + 1);
                }
                break;
            case State::Utf8:
                if ((b & 0xC0) == 0x80) {
                    if (--utf8Left == 0) {
                        state = State::Ground;
                        boundary(i + 1);
                    }
                } else {
                    state = State::Ground;
                    // The byte that broke the character is not part of it. Stepping back puts the
                    // boundary just before that byte and lets the loop take it again from Ground,
                    // so an ESC after a cut character still starts a sequence: in "\xe4\x1b[?1h"
                    // the boundaries are 1 and 6.
                    --i;
                    boundary(i + 1);
                }
                break;
            case State::Escape:
                if (b == '[') {
                    state = State::Csi;
                } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
                    state = State::String;
                } else if (b >= 0x20 && b <= 0x2F) {
                    state = State::EscapeIntermediate;
                } else if (b >= 0x30 && b <= 0x7E) {
                    state = State::Ground;
                    sequence(start, i + 1);
                    boundary(i + 1);
                } else if (b == 0x1B) {
                    // A second ESC drops the first and starts over from itself, with no boundary
                    // between them: "\x1b\x1b[?1h" holds the one sequence (1, 6).
                    start = i;
                } else if (b == 0x18 || b == 0x1A) {
                    // CAN and SUB cancel: the output may be cut after them, but no sequence is
                    // recorded, so nothing is applied to the modes. Other controls, DEL and bytes
                    // above ASCII leave the escape waiting.
                    state = State::Ground;
                    boundary(i + 1);
                }
                break;
            case State::EscapeIntermediate:
                if (b >= 0x20 && b <= 0x2F) break;
                state = State::Ground;
                // A byte that is neither an intermediate nor a final still ends the escape, with a
                // boundary but no sequence.
                if (b >= 0x30 && b <= 0x7E) sequence(start, i + 1);
                boundary(i + 1);
                break;
            case State::Csi:
                // Only a final byte, ESC, CAN or SUB leaves this state. Parameters, intermediates,
                // other controls, DEL and bytes above ASCII all stay within the sequence, so
                // "\x1b[?1\n006h" is one sequence with the line feed inside it.
                if (b >= 0x40 && b <= 0x7E) {
                    state = State::Ground;
                    sequence(start, i + 1);
                    boundary(i + 1);
                } else if (b == 0x1B) {
                    // The cut-off sequence gets no boundary of its own, so it stays in one piece
                    // with the sequence that this ESC starts.
                    state = State::Escape;
                    start = i;
                } else if (b == 0x18 || b == 0x1A) {
                    state = State::Ground;
                    boundary(i + 1);
                }
                break;
            case State::String:
                if (b == 0x07) {
                    state = State::Ground;
                    sequence(start, i + 1);
                    boundary(i + 1);
                } else if (b == 0x1B) {
                    state = State::StringEscape;
                } else if (b == 0x18 || b == 0x1A) {
                    state = State::Ground;
                    boundary(i + 1);
                }
                break;
            case State::StringEscape:
                if (b == '\\') {
                    state = State::Ground;
                    sequence(start, i + 1);
                    boundary(i + 1);
                } else {
                    // The string ended without its terminator, just before the ESC at i - 1. The
                    // boundary goes there, the ESC becomes the start of a new sequence, and
                    // stepping back lets the byte after it be read again as that sequence's second
                    // byte. The broken string itself is not recorded.
                    boundary(i - 1);
                    start = i - 1;
                    state = State::Escape;
                    --i;
                }
                break;
        }
    }
    return out;
}

// The last boundary within the first limit bytes, or 0 if there is none. For "ab\x1b[?1h" a limit
// of 5 ends inside the sequence and gives 2, while 7 gives 7.
size_t referenceBoundary(std::string_view bytes, size_t limit) {
    std::string_view window = bytes.substr(0, std::min(limit, bytes.size()));
    Walked walked = referenceWalk(window);
    size_t last = walked.boundaries.empty() ? 0 : walked.boundaries.back();
    // Without this a sequence that never ends would hold its bytes back for good. It applies only
    // when nothing before it can be cut off; one earlier boundary is enough to return that
    // instead.
    if (last == 0 && window.size() >= OutputScanner::kMaxSequence) return window.size();
    return last;
}

void referenceTrack(std::string_view bytes, TerminalModes& modes) {
    // Each call walks from Ground, so the bytes must begin where no sequence or character is under
    // way.
    for (auto [from, to] : referenceWalk(bytes).sequences)
        modes.apply(bytes.substr(from, to - from));
}

// Everything the modes keep, in one string.
std::string describe(const TerminalModes& modes) {
    return modes.restoreBytes() + " kbd=" + std::to_string(modes.keyboardFlags());
}

// Streams where a skip over many bytes could go wrong: mode changes inside
// strings (which must not count), after broken or cut UTF-8, in cancelled
// sequences, behind controls within parameters, next to every kind of byte
// that ends a run, at every place within eight bytes.
std::vector<std::string> trickyStreams() {
    // Some literals are split because a hex escape takes in all the hex digits that follow it:
    // "\x0e" and "0123456" written as one would be a single escape. The string built with an
    // explicit length needs it for the NUL inside, which would otherwise end it.
    std::vector<std::string> out = {
        "plain text of some length, longer than a word or two\r\n",
        "abcdefg\x1b[?1habcdefgh\x1b[?2004h",
        "0123456\x0e"
        "0123456\x0f"
        "01234567\x0e",
        "\x1b]0;title \x1b[?1h inside\x07\x1b[?1000h after",
        "\x1b]0;title\x1b\\\x1b[4h",
        "\x1bP+q\x1b[?1hstill a string\x1b\\text\x1b[?6h",
        "\x1b]2;cut\x18\x1b[?1h",
        "\x1b[?10\x18"
        "04h\x1b[?1004h",
        "\x1b[?1\x1a"
        "049h",
        "\x1b[?1\x0d"
        "000h\x1b[?1\n006h",
        "\x1b[3;\x1b[5 q\x1b[?25l",
        "text\xe4\xb8\xad\xe6\x96\x87\x1b[?7l\xe4\xb8",
        "\xe4\x1b[?1h\xf0\x9f\x98\x80\x1b[2;9r",
        "\xc3\x0e\xc3\xa9\x0f\xff\xfe\x80\x81 ascii after high bytes \x1b=",
        "\x1b(0\x1b)B\x0e\x1b(B\x0f\x1b c",
        "\x1b\x1b[?1h\x1b\x1b\x1b>",
        "\x1b#8\x1b %G\x1b[>1u\x1b[=5;2u\x1b[<u",
        "\x1b]8;;http://example.com\x1b\x1b[?1002h",
        "\x1b_apc\x07\x1b^pm\x1b\\\x1bXsos\x07\x1b[!p",
        std::string("\x1b[?1h\0\x1b[?2004h\x7f\x7f\x1b[4l", 21),
        "\x1b[38;2;10;200;30mrgb\x1b[0m\x1b[31;40mword00\x1b[0m \x1b[?1049h\x1b[?1049l",
    };
    // A run broken by each kind of byte at each place within a word.
    for (char stop : {'\x1b', '\x0e', '\x0f', '\x80', '\xc3', '\xe4', '\xf0', '\xff'}) {
        // Seventeen places cover two words of eight bytes and the first byte of a third.
        for (size_t at = 0; at < 17; ++at) {
            std::string s(24, 'x');
            s[at] = stop;
            // A skip that runs past the stop or loses its state shows in the modes too, not only
            // in the boundaries.
            s += "\x1b[?1h";
            out.push_back(s);
        }
    }
    // Parameters broken by each kind of byte at each place within a word:
    // an intermediate, a final, a control, ESC, CAN, DEL, a byte above ASCII.
    for (char stop :
         {' ', '/', '@', 'h', '~', '\r', '\x1b', '\x18', '\x7f', '\x80', '\xb5', '\xff'}) {
        for (size_t at = 0; at < 19; ++at) {
            std::string s = "ab\x1b[" + std::string(20, '1') + "h";
            // The parameters begin at index 4, after "ab", ESC and the bracket. The last place is
            // 22 and the digits end at 23, so at least one digit always follows the stop.
            s[4 + at] = stop;
            // The unfinished sequence at the end makes the last boundary fall before the end of
            // the stream.
            s += "\x1b[?1h\x1b[?25";
            out.push_back(s);
        }
    }
    // Random streams made of the pieces a terminal's output is made of.
    const std::vector<std::string> parts = {"word",
                                            " ",
                                            "\r\n",
                                            "\x1b[",
                                            "\x1b]",
                                            "\x1bP",
                                            "\x1b",
                                            "[",
                                            "]",
                                            "\\",
                                            "\x07",
                                            "\x18",
                                            "\x1a",
                                            "\x0e",
                                            "\x0f",
                                            "?1",
                                            "2004",
                                            "1000;",
                                            "h",
                                            "l",
                                            "r",
                                            " q",
                                            "u",
                                            ">",
                                            "=",
                                            "<",
                                            "(0",
                                            ")B",
                                            "c",
                                            ";",
                                            "\xc3\xa9",
                                            "\xe4\xb8",
                                            "\xad",
                                            "\xf0\x9f",
                                            "\x98\x80",
                                            "\x80",
                                            "\xff",
                                            "31;40m",
                                            "\x1b[0m",
                                            "!p",
                                            "0123456789abcdef",
                                            "\x1b[?1h",
                                            "\x1b[?6h",
                                            "\x1b[3;20r",
                                            "\x1b=",
                                            "\x1b[?2004l"};
    // A fixed seed gives the same streams on each run, so a failure can be repeated.
    std::mt19937 random(20261221);
    for (int k = 0; k < 300; ++k) {
        std::string s;
        int count = 1 + static_cast<int>(random() % 40);
        for (int j = 0; j < count; ++j) s += parts[random() % parts.size()];
        out.push_back(s);
    }
    return out;
}

TEST(OutputScanner, BoundaryAtEveryLimitIsTheByteWalks) {
    for (const std::string& s : trickyStreams()) {
        // The limit one past the size checks that it is held to the length of the bytes.
        for (size_t limit = 0; limit <= s.size() + 1; ++limit) {
            ASSERT_EQ(OutputScanner::boundary(s, limit), referenceBoundary(s, limit))
                << "limit " << limit << " in " << ::testing::PrintToString(s);
        }
    }
}

TEST(OutputScanner, ModesTrackedPieceByPieceAreTheByteWalks) {
    for (const std::string& s : trickyStreams()) {
        // Whole, and cut at each boundary into two pieces, as the session cuts them.
        std::vector<size_t> cuts = referenceWalk(s).boundaries;
        // A cut at 0 gives an empty first piece and the whole stream as the second. The other cuts
        // are boundaries, since both trackers are given each piece as a fresh start.
        cuts.push_back(0);
        for (size_t cut : cuts) {
            TerminalModes fast;
            TerminalModes slow;
            std::string_view all = s;
            OutputScanner::track(all.substr(0, cut), fast);
            OutputScanner::track(all.substr(cut), fast);
            referenceTrack(all.substr(0, cut), slow);
            referenceTrack(all.substr(cut), slow);
            ASSERT_EQ(describe(fast), describe(slow))
                << "cut at " << cut << " in " << ::testing::PrintToString(s);
        }
    }
}

// The session walks each piece once: the sequences boundary() finds before
// the cut must give the modes (and the screen switches) that track() gives.
TEST(OutputScanner, SequencesFoundWithTheBoundaryTrackAsTheWalkDoes) {
    // Where each switch is, and whether it is a reset (its end made negative).
    auto spans = [](const std::vector<OutputScanner::ScreenSwitch>& switches) {
        std::vector<std::pair<size_t, long>> out;
        for (const auto& s : switches)
            out.emplace_back(s.start,
                             s.fullReset ? -static_cast<long>(s.end) : static_cast<long>(s.end));
        return out;
    };
    std::vector<std::string> streams = trickyStreams();
    // Switches alone, together with another mode, and by a full reset, then one left unfinished
    // that must not count. The "c" stands in a literal of its own because it is a hex digit.
    streams.push_back(
        "a\x1b[?1049hb\x1b[?1h\x1b[?1049l\x1b[?47;1000h\x1b[?1047lc\x1b"
        "c\x1b[?1049");
    for (const std::string& s : streams) {
        for (size_t limit = 1; limit <= s.size(); ++limit) {
            std::vector<OutputScanner::Span> found;
            size_t cut = OutputScanner::boundary(s, limit, &found);
            // Asking for the sequences must not move the cut.
            ASSERT_EQ(cut, OutputScanner::boundary(s, limit));
            std::string_view piece = std::string_view(s).substr(0, cut);
            TerminalModes fast;
            TerminalModes slow;
            std::vector<OutputScanner::ScreenSwitch> fastSwitches;
            std::vector<OutputScanner::ScreenSwitch> slowSwitches;
            // The spans found are offsets into the whole stream. They fit the piece because it is
            // a prefix that starts at the same byte.
            OutputScanner::trackFound(piece, found, fast, &fastSwitches);
            OutputScanner::track(piece, slow, &slowSwitches);
            ASSERT_EQ(describe(fast), describe(slow))
                << "limit " << limit << " in " << ::testing::PrintToString(s);
            ASSERT_EQ(spans(fastSwitches), spans(slowSwitches))
                << "limit " << limit << " in " << ::testing::PrintToString(s);
        }
    }
}

}  // namespace
