// Runs of plain text put into the emulated screen's cells directly must
// leave exactly the screen that libvterm taking every character leaves:
// cells, cursor, pen, and what comes after (a pending wrap, a combining
// mark or REP taking up the last character). Each stream is fed to both,
// whole, byte by byte and in random chunks, then a probe that shows the
// state left behind.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/session/emulated_screen.h"
#include "host/session/plain_text_gate.h"
#include "support/screen_state.h"

namespace {

using pc::EmulatedScreen;

using nuvtest::repeat;

// What shows the state a stream leaves: a character (a pending wrap moves
// it to the next line), a combining mark on it, REP of it, more text.
const std::string kProbe =
    "Q"
    "\xcc\x81"
    "\x1b[3bprobe text after";

// Each piece from a buffer of its own, of its exact size, as a read gives
// it: a read past its end is caught (libvterm reads strings up to a NUL).
void writePiece(EmulatedScreen& s, std::string_view piece) {
    std::vector<char> buffer(piece.begin(), piece.end());
    s.write(std::string_view(buffer.data(), buffer.size()));
}

void feed(EmulatedScreen& s, const std::string& bytes, const std::vector<size_t>& cuts) {
    size_t at = 0;
    for (size_t cut : cuts) {
        writePiece(s, std::string_view(bytes).substr(at, cut - at));
        at = cut;
    }
    writePiece(s, std::string_view(bytes).substr(at));
}

// Feeds the stream cut as given to a screen with direct text and to one
// without, then the probe, and compares them after each.
void expectSameScreens(const std::string& stream, const std::vector<size_t>& cuts, int rows,
                       int columns, const std::string& label) {
    EmulatedScreen direct(rows, columns);
    EmulatedScreen plain(rows, columns);
    plain.setDirectText(false);
    feed(direct, stream, cuts);
    feed(plain, stream, cuts);
    ASSERT_EQ(nuvtest::describeScreen(direct), nuvtest::describeScreen(plain))
        << label << ": " << ::testing::PrintToString(stream);
    direct.write(kProbe);
    plain.write(kProbe);
    ASSERT_EQ(nuvtest::describeScreen(direct), nuvtest::describeScreen(plain))
        << label << " (probe)";
}

void expectSameScreensEveryWay(const std::string& stream, int rows, int columns,
                               const std::string& label) {
    expectSameScreens(stream, {}, rows, columns, label + " whole");
    std::vector<size_t> everyByte;
    for (size_t i = 1; i < stream.size(); ++i) everyByte.push_back(i);
    expectSameScreens(stream, everyByte, rows, columns, label + " byte by byte");
    std::mt19937 random(static_cast<unsigned>(stream.size()));
    for (int round = 0; round < 5; ++round) {
        std::vector<size_t> cuts;
        for (size_t at = 0; stream.size() > 1;) {
            at += 1 + random() % 40;
            if (at >= stream.size()) break;
            cuts.push_back(at);
        }
        expectSameScreens(stream, cuts, rows, columns, label + " chunks " + std::to_string(round));
    }
}

struct Stream {
    const char* name;
    std::string bytes;
};

std::vector<Stream> streams() {
    const std::string line = "The quick brown fox jumps over the lazy dog; 0123456789.";
    return {
        {"lines that scroll", repeat(line + "\r\n", 30)},
        {"lines that wrap", repeat(line + line + " ", 7)},
        {"a line exactly as wide, then more",
         std::string(20, 'w') + "next" + std::string(19, 'x') + "\r\nend"},
        {"text ending at the last column", std::string(20, 'e')},
        {"text ending one before", std::string(19, 'e')},
        {"text ending two before", std::string(18, 'e')},
        {"a pending wrap then a cursor move", std::string(20, 'p') + "\x1b[5Gmiddle text"},
        {"a pending wrap kept by a move to the same place",
         std::string(20, 'p') + "\x1b[20Gafter text"},
        {"colours", repeat("\x1b[31;42mword00\x1b[0m \x1b[38;2;1;2;3mrgb text\x1b[0m\r\n", 8)},
        {"text and pens past the edge, then a combining mark",
         repeat("ab\x1b[31mcd\x1b[0m", 6) + "\xcc\x81" + repeat("x\x1b[1my\x1b[m", 9) + "\xcc\x81"},
        {"a pen between text and UTF-8", "text\x1b[31m\xc3\xa9 and\x1b[0m\xc3\r\nnext line"},
        {"a pen between text and REP", "abc\x1b[32m\x1b[3b more\x1b[1m\x1b[40b"},
        {"insert mode", "abcdefghijklmnop\r\x1b[4hinserted text\x1b[4l over it"},
        {"insert mode as a later parameter", "abcdefghijklmnop\r\x1b[1;4hinserted text\x1b[4l and"},
        {"insert mode reset by a later parameter",
         "abcdefghijklmnop\r\x1b[4h\x1b[1;4lno longer inserting"},
        {"modes set together",
         "abcdefghijklmnop\r\x1b[1;4hins\x1b[2;4r\x1b[?7;6htext\x1b[4;1l over"},
        {"insert mode, an intermediate", "abcdefghijklmnop\r\x1b[4$hplain or not"},
        {"line drawing", "\x1b(0lqqqqqqqqk\x1b(B plain again text"},
        {"line drawing through SO", "\x1b)0\x0elqqqqqqqk\x0f plain again text"},
        {"line drawing in G2 through LS2", "\x1b*0\x1bnlqqqqqqqk\x0f back to G0 text"},
        {"a single shift", "\x1b*0\x1bNqqqqqqqq and more text\r\nmore text here"},
        {"UK set", "\x1b(A#### pounds ####\x1b(B #### hashes"},
        {"hard reset",
         "\x1b(0\x1b[4hqqqq\x1b"
         "cplain text after reset"},
        {"soft reset", "abcdefghijklmnop\r\x1b(0\x1b[4hqqqq\x1b[!pplain text\r\nnext line"},
        {"soft reset in origin mode with a pen",
         "\x1b[2;4r\x1b[?6h\x1b[31m\x1b)0\x0eqq\x1b[!pplain text\x1b"
         "8after"},
        {"origin mode", "\x1b[3;5r\x1b[?6h\x1b[2;1Hinside region text\x1b[?6l outside"},
        {"origin mode and a saved cursor outside",
         "\x1b[9;1H\x1b"
         "7\x1b[2;4r\x1b[?6h\x1b"
         "8text after restore"},
        {"left and right margins", "\x1b[?69h\x1b[5;12s\x1b[1;5Htext within the margins"},
        {"double width line", "\x1b#6double width text goes on"},
        {"double width then single at a pending wrap",
         "\x1b#6" + std::string(10, 'd') + "\x1b#5more text on it"},
        {"double height", "\x1b#3top half text\r\n\x1b#4bottom half text"},
        // Lines scrolled or deleted take their widths with them, unseen
        // (and a line scrolled off at the bottom leaves a copy of its own).
        {"a pending wrap on a line of double width, the line deleted",
         "\x1b#3" + std::string(10, 'd') + "\x1b[M"},
        {"a line of double width left behind by a deletion, the cursor moved down onto it",
         "\x1b[6;1H\x1b#6\x1b[1;1H\x1b[M\x1b[5;1H\x1b#5\x1b[5;15H\n\x1b[31mx\x1b[0m"},
        {"UTF-8 then text", "caf\xc3\xa9 au lait and more text"},
        {"UTF-8 cut before a control", "text\xc3\r\nnext line of text"},
        {"UTF-8 lead in a run of its own", "\r\n\xc3\r\nplain text after it"},
        {"C1 controls in UTF-8, which move libvterm's cursor left",
         "\xc2\x88\x07text at the start\r\nab\xc2\x8e\xc2\x8e\xc2\x8e\x07more text"},
        {"broken UTF-8", "ab\xc3text\xe2\x82text\xff\xfetext\x80\x80more"},
        {"combining after a run", "text e\xcc\x81 more text a\xcc\x88"},
        // A mark that libvterm counts as wide makes a character three
        // columns wide: its pending wrap is three columns before the end.
        {"a character made wider by a wide mark, at the end of the line",
         std::string(17, 'x') + "a\xe3\x80\xae"},
        // REP of it waits to wrap three columns before the end, past the
        // last one it put there.
        {"REP of a character made wider by a wide mark, up to the end of the line",
         "abm\xe3\x80\xae\x1b[10bxyz"},
        // Too wide for the room left, it goes to the next line whole, and
        // the cell it would have taken keeps what it held; in a later write
        // the mark joins the character where it is, at its width.
        {"a run ending where a wide mark makes its last character too wide",
         std::string(18, 'x') + "n\xe3\x80\xae"},
        {"wide characters", "wide \xe4\xb8\xad\xe6\x96\x87 text then more text \xe4\xb8\xad"},
        {"a wide character at the edge", std::string(19, 'w') + "\xe4\xb8\xad"
                                                                "after text"},
        {"REP", "abcdefg\x1b[5b more text\x1b[40b"},
        {"REP before any character", "\x1b[3bafter it text"},
        {"REP after a lone combining mark", "x\r\xcc\x81\x1b[3bafter it text"},
        {"REP after a combining mark and DECALN", "x\r\xcc\x81\x1b#8\x1b[3bafter text"},
        {"autowrap off", "\x1b[?7l" + std::string(30, 'a') + "b\r\nnext line text"},
        {"tabs, backspace, CR", "text\tmore text\b\b\bxx\rstart text"},
        {"alternate screen", "normal text\x1b[?1049h\x1b[Halternate text here\x1b[?1049l back"},
        {"OSC and DCS strings", "\x1b]0;a title text\x07 text \x1bPq#0;text\x1b\\ after text"},
        {"an OSC ended by ESC other than ST", "\x1b]0;title\x1b[31m red text\x1b[0m"},
        {"ESC then a byte above ASCII",
         "\x1b\xc3"
         "abc text after"},
        {"CAN and SUB inside sequences", "\x1b[31\x18plain text\x1b]0;x\x1a more text"},
        {"C0 inside a sequence", "\x1b[3\r1mred text after"},
        {"NUL and DEL in text", std::string("text\0more\x7ftext", 14) + " end text"},
        {"DEL and controls well into runs of text",
         "0123456789\x7f"
         "abcdefghijklm\x07nopqrstuvwxyzABC\x7f"
         "DEFGHIJKLMNOPQRS\x1fTUV"},
        {"C1 through ESC",
         "text\x1b"
         "Dindex text\x1b"
         "Enext line text\x1bMreverse text"},
        {"a long sequence", "\x1b[" + std::string(60, '1') + "h text after"},
        {"a sequence longer than a write", "\x1b[" + std::string(300, '0') + "31mred text after"},
        {"more parameters than libvterm keeps",
         "\x1b[" + repeat("1;", 20) + "31mred text\x1b[" + repeat("0;", 20) + "4hinsert text"},
        {"REP after a control", "abc\r\x1b[3btext after it"},
        // Found by fuzz/emulated_screen_fuzz.cpp: a colour without its kind
        // (libvterm reads one past the parameters), after a pen set here and
        // after an ESC that another ESC cut off; an SGR with a control in it;
        // a control after an ESC within a string (libvterm's negative length).
        {"a colour without its kind", "\x1b[37mtext\x1b[38mmore\x1b[5m\x1b[48mtext"},
        {"a colour without its kind after a cut ESC", "\x1b\x1b[38mr text"},
        {"an SGR with a control in it", "\x1b[34mtext\x1b\x0f[38mtext"},
        {"a control after an ESC in a string", "\x1b]0;t\x1b\x01\\text after it"},
        // A string's ESC and its "\\" in different writes, or a NUL or DEL
        // between them, after a string that libvterm has kept some of: it
        // would read past the bytes it is given.
        {"a string ended by ESC \\", "\x1b]0;ti\x01tle\x1b\\text after it"},
        {"a string ended by ESC DEL \\", "\x1bPti\x01tle\x1b\x7f\\text after it"},
        {"a string ended by ESC NUL \\", std::string("\x1b]0;title\x1b\0\\text after it", 25)},
        {"scroll region", "\x1b[2;4r\x1b[4;1H" + repeat(line + "\r\n", 5) + "\x1b[r"},
        {"every pen the screen sets itself",
         "\x1b[1;3;4;5;7;9mall on\x1b[22;23;24;25;27;29m all off \x1b[91;103mbright\x1b[39;49m "
         "\x1b[38;5;200;48;5;17mindexed\x1b[;1mreset bold\x1b[21mdouble\x1b[38;2;1;2;3;48;2;4;5;6m"
         "rgb\x1b[12mfont\x1b[0m\x1b[2mfaint\x1b[4:3mcurly\x1b[38;5m\x1b[38;2;300;1;1mbad\x1b[m"},
        {"a pen saved with the cursor",
         "\x1b[31mred \x1b"
         "7\x1b[32mgreen \x1b"
         "8back to red \x1b[44m\x1b[?1049halt "
         "\x1b[0m\x1b[?1049lnormal again \x1b[?1048h\x1b[35m \x1b[?1048lsaved"},
        {"a pen saved below a line of double width", "\x1b[2;1H\x1b#6\x1b[1;1H" +
                                                         std::string(15, 'x') +
                                                         "\x1b[32m\n\x1b"
                                                         "7\x1b[0m\x1b"
                                                         "8after"},
        {"a pen saved in origin mode",
         "\x1b[33m\x1b[2;3r\x1b[?6h\x1b[31m\x1b"
         "7\x1b[0m\x1b"
         "8red"},
        {"a pen after a cut-off sequence",
         "text\x1b[\x1b[31mred\x1b[3\x1b[32mgreen\x1b]0;t\x1b[33my"},
        {"erase with colour", "\x1b[44mtext\x1b[K\x1b[2J\x1b[Htext after erase"},
    };
}

TEST(PlainText, TheScreenIsTheOneLibvtermLeaves) {
    for (const Stream& stream : streams()) {
        expectSameScreensEveryWay(stream.bytes, 6, 20, stream.name);
        if (HasFatalFailure()) return;
    }
}

TEST(PlainText, RandomStreamsLeaveTheSameScreen) {
    // Pieces a program's output is made of, put together at random.
    const std::vector<std::string> pieces = {
        "plain text ",
        "more words here ",
        "x",
        "ab",
        "\r\n",
        "\r",
        "\n",
        "\t",
        "\b",
        "\x1b[31m",
        "\x1b[0m",
        "\x1b[1;44m",
        "\x1b[38;2;9;8;7m",
        "\x1b[H",
        "\x1b[5;7H",
        "\x1b[3C",
        "\x1b[2D",
        "\x1b[K",
        "\x1b[J",
        "\x1b[2@",
        "\x1b[3P",
        "\x1b[L",
        "\x1b[M",
        "\x1b[4h",
        "\x1b[4l",
        "\x1b[?6h",
        "\x1b[?6l",
        "\x1b[2;5r",
        "\x1b[r",
        "\x1b"
        "7",
        "\x1b"
        "8",
        "\x1b(0",
        "\x1b(B",
        "\x1b)0",
        "\x0e",
        "\x0f",
        "\x1bN",
        "\x1b#6",
        "\x1b#5",
        "\x1b[3b",
        "\xc3\xa9",
        "\xc3",
        "\xe4\xb8\xad",
        "\xcc\x81",
        "\x1b]0;t\x07",
        "\x1b[91m",
        "\x1b[103m",
        "\x1b[38;5;200m",
        "\x1b[48;2;1;2;3m",
        "\x1b[4m",
        "\x1b[7;22m",
        "\x1b[;1m",
        "\x1b[39;49m",
        "\x1b[2m",
        "\x1b[4:3m",
        "\x1b[?1049h\x1b[33m",
        "\x1b[?7l",
        "\x1b[?7h",
        "\x1b[?1049h",
        "\x1b[?1049l",
        "\x1b"
        "c",
        "\x7f",
        std::string(1, '\0'),
        "\x1b[",
        "\x1b",
        "0123456789012345678901234",
        "\x1b[1;4h",
        "\x1b[4;1l",
        "\x1b[?25;6h",
        "\x1b[!p",
        "\x1b[" + repeat("1;", 17) + "32m",
    };
    std::mt19937 random(12345);
    for (int round = 0; round < 150; ++round) {
        std::string stream;
        int length = 5 + static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i) stream += pieces[random() % pieces.size()];
        int rows = 3 + static_cast<int>(random() % 6);
        int columns = 8 + static_cast<int>(random() % 30);
        expectSameScreensEveryWay(stream, rows, columns, "random " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

// Text and SGRs one after the other are taken in a loop of their own;
// every way out of that loop must leave what the segment by segment way
// leaves. Each stream is cut once at every position (and whole).
TEST(PlainText, TextAndPensCutAnywhereLeaveTheSameScreen) {
    const std::vector<Stream> cases = {
        {"coloured words across the edge and down",
         repeat("\x1b[31;42mword\x1b[0m \x1b[38;2;1;2;3mrgb\x1b[m ", 6) + "\r\n" +
             repeat("\x1b[1;4;94mx\x1b[0m", 30)},
        {"a pen in the last two columns", std::string(18, 'a') + "\x1b[32mbc\x1b[0mde"},
        {"a pen at a pending wrap", std::string(20, 'a') + "\x1b[33mb\x1b[0m"},
        {"text just filling the room, then a pen", std::string(17, 'x') + "\x1b[31my\x1b[0mz"},
        {"sixteen parameters, then seventeen",
         "\x1b[" + repeat("1;", 15) + "31mA\x1b[" + repeat("1;", 16) + "32mB\x1b[0m"},
        {"four digits, colons", "\x1b[0031mA\x1b[4:3mB\x1b[38:5:1mC\x1b[1000mD\x1b[0m"},
        {"missing parameters", "\x1b[;31mA\x1b[31;mB\x1b[;mC\x1b[1;;4mD\x1b[0;m"},
        {"colours cut short or out of range",
         "\x1b[38;5mA\x1b[48;2;1;2mB\x1b[38;5;256mC\x1b[38;2;1;2;3;4mD\x1b[48;5;7;1mE\x1b[38m"},
        {"colours with a value missing", "\x1b[38;5;mA\x1b[48;2;1;;3mB\x1b[;38;5;mC\x1b[0m"},
        {"a colour's kind or value that reads as a colour",
         "\x1b[5m\x1b[38;38mA\x1b[48;5;48mB\x1b[38;2;1;2;38mC\x1b[4:38;38mD\x1b[0m"},
        {"pens, then REP", "ab\x1b[31m\x1b[0m\x1b[2bc\x1b[1m\x1b[3b"},
        {"a pen, then UTF-8 and a combining mark", "ab\x1b[1m\xc3\xa9\x1b[0m\xcc\x81x"},
        {"text after a pen, then UTF-8 cut off by a control",
         "ab\x1b[1mcd\xc3\r\nef\x1b[0mgh\xe4\xb8\x07ij\x1b[2mkl\xc3\xa9"},
        {"a pen in insert mode", "abcdef\r\x1b[4h\x1b[31mxy\x1b[0mz\x1b[4lw"},
        {"a pen in line drawing", "\x1b(0\x1b[31mqq\x1b[0m\x1b(Bab"},
        {"an SGR inside a string", "\x1b]0;\x1b[31mtitle\x07text\x1b[32mgreen"},
        {"an SGR after a cut-off ESC", "ab\x1b\x1b[31mred\x1b[\x1b[32mgreen"},
        {"SGR-like sequences with a leader or an intermediate",
         "\x1b[?31mA\x1b[31 mB\x1b[>1mC\x1b[=4mD"},
        {"a pen in origin mode", "\x1b[2;4r\x1b[?6h\x1b[31mab\x1b[0mc\x1b[?6lde"},
        {"a pen on a line of double width", "\x1b#6ab\x1b[31mcd\x1b[0mef"},
        {"controls between pens and text", "\x1b[31mab\tc\x1b[0m\bd\x1b[32m\r\ne\x1b[0m\x07f"},
        {"a cursor move between pens", "ab\x1b[31m\x1b[5Gcd\x1b[0m\x1b[1;1He"},
        // A carriage return after text: libvterm prints the last character
        // where its cursor waits, and what comes next must not tell.
        {"a carriage return after text, a move back beside it, then a mark",
         "ab cdef\r\x1b[7C\xcc\x81\r\n" + std::string(10, 'h') + "\r\x1b[1C\xcc\x81"},
        {"a carriage return after text, then marks and REP",
         "ab cdef\r\xcc\x81\x1b[3bx\r\n\xcc\x81xy\rz\x1b[2b\r\x1b[2b\r\n"},
        {"a carriage return after text in colour and at the edge",
         "\x1b[32m" + std::string(17, 'g') + "\x1b[0m\r" + std::string(20, 'w') + "\r\n" +
             std::string(19, 'v') + "\x1b[7m\r\x1b[0m\x1b[5Gx\x1b[1b"},
        {"a carriage return after text on a line of double width, or in origin mode",
         "\x1b#6abc\rd\r\n\x1b[2;4r\x1b[?6habc\rd\x1b[?6l\r\n"},
        {"carriage returns after text and UTF-8",
         "ab\xc3\xa9\rcd\xc3\r\xe4\xb8\xad"
         "ef\r\n"},
        // A C1 control in UTF-8 leaves libvterm's cursor left of the line,
        // where a control sequence (an SGR too) brings it back.
        {"a pen after C1 controls in UTF-8",
         "\xc2\x81\x1b[mQ\r\nab\xc2\x81\xc2\x81\x1b[31mcd\x1b[0m"},
        {"a line made double height after a pen and a C1 control in UTF-8",
         "\x1b[m\xc2\x81\x1b#4abc\x1b[2b"},
        {"a cursor saved left of the line, restored after a pen",
         "\xc2\x81\x1b"
         "7\r\x1b[31m\x1b"
         "8\x1b"
         "7ab\x1b[2b"},
        // A character that a wide mark makes too wide for the room left, over
        // old text, in a run alone and in one after a pen; the mark in the
        // same write as the character or in the next one.
        {"a wide mark on the last character of a run over old text, at the edge",
         std::string(19, 'o') + "\r" + std::string(18, 'x') + "n\xe3\x80\xae more\r\n" +
             std::string(19, 'o') + "\r\x1b[1;2mab\x1b[0m" + std::string(17, 'x') +
             "\xe3\x80\xae\xcc\x81"},
    };
    for (const Stream& stream : cases) {
        expectSameScreens(stream.bytes, {}, 6, 20, std::string(stream.name) + " whole");
        for (size_t cut = 1; cut < stream.bytes.size(); ++cut) {
            expectSameScreens(stream.bytes, {cut}, 6, 20,
                              std::string(stream.name) + " cut at " + std::to_string(cut));
            if (HasFatalFailure()) return;
        }
    }
}

// Noise, as a program that prints a binary file writes it: libvterm takes
// its every byte, some of which leave its cursor where no text may go.
TEST(PlainText, RandomBytesLeaveTheSameScreen) {
    std::mt19937 random(2024);
    std::string noise(300000, '\0');
    for (char& c : noise) c = static_cast<char>(random() & 0xFF);
    EmulatedScreen direct(25, 80);
    EmulatedScreen plain(25, 80);
    plain.setDirectText(false);
    for (size_t at = 0; at < noise.size();) {
        size_t length = 1 + random() % 3000;
        std::string_view piece = std::string_view(noise).substr(at, length);
        direct.write(piece);
        plain.write(piece);
        at += piece.size();
        ASSERT_EQ(nuvtest::describeScreen(direct), nuvtest::describeScreen(plain))
            << "after " << at << " bytes";
    }
}

TEST(PlainText, AResizeBetweenWritesLeavesTheSameScreen) {
    struct Case {
        std::string before;  // on 5x20, then 5x30
        std::string wider;   // then 4x12
        std::string narrower;
        int rows = 4;  // at the end
    };
    const std::string wider = "text after the resize and more";
    const std::string narrower = "narrower text again";
    const std::vector<Case> cases = {
        {std::string(20, 'a'), wider, narrower},
        {std::string(19, 'b'), wider, narrower},
        {std::string("\x1b#6") + "dddddddddd", wider, narrower},
        // libvterm puts a cursor saved before back where it was, outside
        // the screen, where a control sequence brings it in.
        {"\x1b[5;20H\x1b"
         "7",
         "",
         "\x1b"
         "8\x1b[31mx\x1b[0my"},
        // A scroll region that the screen no longer holds (libvterm would
        // scroll it by a negative count), also while a string goes on.
        {"\x1b[5r", "", "\n\n\n\n\nafter", 2},
        {"\x1b[5r", "\x1b]0;tit", "le\x07\n\n\n\n\nafter", 2},
        {"\x1b[5r", "\x1b]0;title\x1b", "\\\n\n\n\n\nafter", 2},
        {"\x1b[4;5r\x1b[?6h\x1b[2;4H", "", "x\n\n\n\n\nafter", 2},
    };
    for (const Case& c : cases) {
        EmulatedScreen direct(5, 20);
        EmulatedScreen plain(5, 20);
        plain.setDirectText(false);
        for (EmulatedScreen* s : {&direct, &plain}) {
            s->write(c.before);
            s->resize(5, 30);
            s->write(c.wider);
            s->resize(c.rows, 12);
            s->write(c.narrower);
        }
        EXPECT_EQ(nuvtest::describeScreen(direct), nuvtest::describeScreen(plain)) << c.before;
        direct.write(kProbe);
        plain.write(kProbe);
        EXPECT_EQ(nuvtest::describeScreen(direct), nuvtest::describeScreen(plain))
            << c.before << " (probe)";
    }
}

// Where a terminal puts a cursor saved before its screen shrank: on the
// screen (libvterm would put it back where it was, past its lines, and
// print nothing there).
TEST(PlainText, ACursorSavedBeforeTheScreenShrankComesBackOnIt) {
    for (bool directText : {true, false}) {
        EmulatedScreen s(5, 20);
        s.setDirectText(directText);
        s.write(
            "\x1b[5;20H\x1b"
            "7\x1b[H");
        s.resize(2, 12);
        s.write(
            "\x1b"
            "8x");
        EXPECT_EQ(s.cell(1, 11).chars[0], U'x') << directText;
        EXPECT_EQ(s.cursorRow(), 1);
    }
}

TEST(PlainTextGate, PlainRunsAreThePrintableTextOnlyWhereLibvtermStartsAfresh) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> plain;  // the runs said plain, in order
    };
    const std::vector<Case> cases = {
        {"text and controls", "ab\r\ncd\x1b[31mef", {"ab", "cd", "ef"}},
        {"inside a sequence",
         "\x1b]0;title\x07"
         "after",
         {"after"}},
        {"after UTF-8 in the same run",
         "\xc3\xa9"
         "abc\r\ndef",
         {"def"}},
        {"after a lead byte left pending", "ab\xc3\r\ncd\r\nef", {"ab", "ef"}},
        {"line drawing", "ab\x1b(0cd\x1b(Bef", {"ab", "ef"}},
        {"insert mode", "ab\x1b[4hcd\x1b[4lef", {"ab", "ef"}},
    };
    for (const Case& c : cases) {
        pc::PlainTextGate gate;
        std::vector<std::string> plain;
        std::string_view rest = c.bytes;
        while (!rest.empty()) {
            pc::PlainTextGate::Segment segment = gate.next(rest);
            ASSERT_GT(segment.length, 0u) << c.name;
            if (segment.plain) plain.emplace_back(rest.substr(0, segment.length));
            rest.remove_prefix(segment.length);
        }
        EXPECT_EQ(plain, c.plain) << c.name;
    }
}

}  // namespace
