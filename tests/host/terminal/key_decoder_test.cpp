/*
 * Checks how KeyDecoder turns terminal bytes into key events, with time passed in as plain numbers
 * so that no test has to wait. feed() returns the events that its bytes complete, and expire()
 * returns those settled by a deadline that has passed; decodeAll() chains the two. Several tests
 * join the raw bytes of the events and compare them with the input, which shows that nothing was
 * lost, doubled or reordered.
 */
#include "host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/terminal/terminal_console.h"

namespace pc {
namespace {

std::string rawOf(const std::vector<KeyEvent>& events) {
    std::string raw;
    for (const KeyEvent& e : events) raw += e.raw;
    return raw;
}

// Feeds everything, then lets every deadline pass.
std::vector<KeyEvent> decodeAll(KeyDecoder& decoder, std::string_view bytes, Nanos at = 0) {
    std::vector<KeyEvent> events = decoder.feed(bytes, at);
    // Jumps straight to each pending deadline, since one expiry may leave another pending. The
    // bound of four turns a decoder that keeps setting deadlines into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 4 && decoder.deadline() != kNever; ++i) {
        for (KeyEvent& e : decoder.expire(decoder.deadline())) events.push_back(std::move(e));
    }
    return events;
}

TEST(KeyDecoder, EachEventKeepsExactlyTheBytesTheTerminalSent) {
    KeyDecoder decoder;
    std::string input = "a\x1bOP\x1b[1;5H\x1br\xc3\xa9\x1b[200~x\r\n\x1b[201~\x1b[99;5u\x1b";
    std::vector<KeyEvent> events = decodeAll(decoder, input);
    // Eleven events: a, F1, Ctrl+Home, Alt+r, the two-byte letter, paste begin, x, the line break,
    // paste end, the 99;5u key and the final lone Esc.
    ASSERT_EQ(events.size(), 11u);
    EXPECT_EQ(rawOf(events), input);
    EXPECT_EQ(events[1].raw, "\x1bOP");
    EXPECT_EQ(events[2].raw, "\x1b[1;5H");
    EXPECT_EQ(events[3].raw, "\x1br");
    EXPECT_EQ(events[4].raw, "\xc3\xa9");
    // Inside a paste, CR and LF together make one event, not two.
    EXPECT_EQ(events[7].raw, "\r\n");
    EXPECT_EQ(events[10].raw, "\x1b");
}

TEST(KeyDecoder, LoneEscWaitsForItsDeadlineOnly) {
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.feed("\x1b", 100 * kMillisecond).empty());
    // The default wait is 50 ms, counted from the time given to feed(): 100 + 50 = 150.
    EXPECT_EQ(decoder.deadline(), 150 * kMillisecond);
    EXPECT_TRUE(decoder.expire(149 * kMillisecond).empty());
    // A deadline counts as passed at its exact time: 149 ms gives nothing, 150 ms gives the key.
    std::vector<KeyEvent> events = decoder.expire(150 * kMillisecond);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, KeyEventType::Key);
    EXPECT_EQ(events[0].key, pc_key::kEsc);
    EXPECT_EQ(decoder.deadline(), kNever);
}

TEST(KeyDecoder, RepliesToTheStartUpQueriesAreNotKeys) {
    KeyDecoder decoder;
    // The last sequence has the final letter R, which xterm also uses for F3 with modifiers, so
    // the decoder must tell them apart by the parameters.
    std::vector<KeyEvent> events = decodeAll(decoder, "\x1b[?31u\x1b[?62;22c\x1b[12;40R");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, KeyEventType::KeyboardProtocol);
    EXPECT_EQ(events[0].value, 31);
    EXPECT_EQ(events[1].type, KeyEventType::DeviceAttributes);
    EXPECT_EQ(events[2].type, KeyEventType::Unrecognised) << "a cursor report is not F3";
}

TEST(KeyDecoder, TruncatedSequencesEndAtTheDeadlineAndLeaveNothingBehind) {
    // Covers each way to stop midway: CSI with and without parameters, SS3, the Linux console's
    // double bracket, partial UTF-8, an Esc prefix and a paste that is still open.
    const char* truncated[] = {"\x1b[",      "\x1b[1;5",     "\x1bO",     "\x1b[[",
                               "\xc3",       "\xe2\x94",     "\x1b\x1b[", "\x1b[200~abc",
                               "\x1b[27;5;", "\x1b[57443;3:"};
    for (const char* bytes : truncated) {
        SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
        KeyDecoder decoder;
        std::vector<KeyEvent> events = decodeAll(decoder, bytes);
        // Holds for the open paste too, so the event that closes it at the deadline must not add
        // bytes the terminal never sent.
        EXPECT_EQ(rawOf(events), bytes);
        EXPECT_FALSE(decoder.holding());
        EXPECT_FALSE(decoder.inPaste());
        // A full F1 much later must give exactly one event; any byte or paste state left over from
        // the truncated input would change that.
        std::vector<KeyEvent> next = decodeAll(decoder, "\x1bOP", kSecond * 10);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].key, pc_key::functionKey(1));
    }
}

TEST(KeyDecoder, OverlongAndBrokenInputIsCutIntoUnrecognisedPieces) {
    KeyDecoder decoder;
    std::string endless = "\x1b[" + std::string(200, '1') + "A";
    // After the overlong sequence come FF, which is never valid in UTF-8, a lead byte C3 followed
    // by a plain parenthesis, and a CSI cut short by the next Esc. The F2 at the end must still be
    // recognised whole.
    std::vector<KeyEvent> events = decodeAll(decoder, endless + "\xff\xc3(\x1b[1\x1bOQ");
    EXPECT_EQ(rawOf(events), endless + "\xff\xc3(\x1b[1\x1bOQ");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().key, pc_key::functionKey(2));
    EXPECT_EQ(events[0].type, KeyEventType::Unrecognised);
}

TEST(KeyDecoder, RandomGarbageNeverCrashesNorSticks) {
    // The fixed seed makes every run use the same input, so a failure can be repeated.
    std::mt19937 random(1234);
    // Bytes are drawn one at a time, so the repeated Esc and bracket raise the odds that real
    // sequences form.
    const std::string alphabet =
        "\x1b\x1b\x1b[[O;:~?u0123456789ABCDHFPZab^$@\r\t\x7f\x80\xc3\xa9\xe2\x1b[200~";
    for (int round = 0; round < 200; ++round) {
        // Odd rounds run with all keyboard flags on, even rounds with none.
        KeyDecoder decoder(
            KeyDecoderOptions{.keyboardFlags = round % 2 ? keyboard_flags::kAll : 0});
        std::string input;
        std::vector<KeyEvent> events;
        Nanos now = 0;
        for (int chunk = 0; chunk < 20; ++chunk) {
            std::string piece;
            int length = static_cast<int>(random() % 12);
            for (int i = 0; i < length; ++i) piece += alphabet[random() % alphabet.size()];
            input += piece;
            // Steps of 0 to 79 ms fall on both sides of the 50 ms Esc wait, so some sequences
            // continue in the next chunk and others are cut off by time.
            now += static_cast<Nanos>(random() % 80) * kMillisecond;
            // Expiry comes before feeding at the same moment, so bytes whose wait is over are
            // settled before new ones arrive.
            for (KeyEvent& e : decoder.expire(now)) events.push_back(std::move(e));
            for (KeyEvent& e : decoder.feed(piece, now)) events.push_back(std::move(e));
        }
        for (KeyEvent& e : decodeAll(decoder, "", now)) events.push_back(std::move(e));
        ASSERT_EQ(rawOf(events), input);
        ASSERT_FALSE(decoder.holding());
        ASSERT_FALSE(decoder.inPaste());
    }
}

TEST(KeyDecoder, PasteKeepsEscAndControlBytesFromActingAsKeys) {
    KeyDecoder decoder;
    std::vector<KeyEvent> events = decodeAll(decoder, "\x1b[200~a\x1bOPb\x1b[201~");
    std::vector<KeyEventType> types;
    for (const KeyEvent& e : events) types.push_back(e.type);
    // Between the paste marks the Esc is Unrecognised and O and P are plain characters, so no F1
    // appears among the seven events.
    EXPECT_EQ(types, (std::vector<KeyEventType>{KeyEventType::PasteBegin, KeyEventType::Character,
                                                KeyEventType::Unrecognised, KeyEventType::Character,
                                                KeyEventType::Character, KeyEventType::Character,
                                                KeyEventType::PasteEnd}));
    EXPECT_TRUE(events[1].pasted);
}

TEST(KeyDecoder, APasteWhoseEndNeverComesIsOverAfterAPause) {
    KeyDecoder decoder;
    // The events for the paste start and the three letters are returned here and dropped, which
    // leaves only the PasteEnd for expire() below.
    decoder.feed("\x1b[200~abc", 0);
    EXPECT_TRUE(decoder.inPaste());
    EXPECT_EQ(decoder.deadline(), kSecond);
    std::vector<KeyEvent> events = decoder.expire(kSecond);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, KeyEventType::PasteEnd);
    // Esc acts as a key again, which proves that the paste mode is really over.
    std::vector<KeyEvent> after = decodeAll(decoder, "\x1b", 2 * kSecond);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].key, pc_key::kEsc);
}

TEST(KeyDecoder, EightBitTerminalsSendLatin1) {
    KeyDecoder decoder(KeyDecoderOptions{.charset = TerminalCharset::Latin1});
    // In UTF-8 this byte would open a three-byte sequence; in Latin-1 it is a complete character.
    std::vector<KeyEvent> events = decodeAll(decoder, "\xe9");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].codepoint, U'\u00e9');
}

// xterm's eightBitInput sends Alt+c as c with the eighth bit set, which a
// UTF-8 xterm encodes as U+00E3; without the mode that is the letter.
TEST(KeyDecoder, EightBitMetaIsAltWhenTheTerminalSaysSo) {
    struct Case {
        TerminalCharset charset;
        std::string bytes;
        char32_t character;
    };
    // The character is the code point less 0x80: C2 A0 is U+00A0, and A0 - 80 = 20, a space. In
    // Latin-1 the single byte E3 gives 63, the letter c.
    for (const Case& c : {Case{TerminalCharset::Utf8, "\xc3\xa3", U'c'},
                          Case{TerminalCharset::Utf8, "\xc3\x83", U'C'},
                          Case{TerminalCharset::Utf8, "\xc2\xa0", U' '},
                          Case{TerminalCharset::Latin1, "\xe3", U'c'}}) {
        SCOPED_TRACE(c.bytes);
        KeyDecoder meta(KeyDecoderOptions{.charset = c.charset, .eightBitMeta = true});
        std::vector<KeyEvent> events = decodeAll(meta, c.bytes);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, KeyEventType::Character);
        EXPECT_EQ(events[0].codepoint, c.character);
        EXPECT_TRUE(events[0].modifiers.alt);
        EXPECT_EQ(events[0].raw, c.bytes);

        // The same bytes without the option must stay the accented character, 0x80 above the base
        // one, and carry no Alt.
        KeyDecoder plain(KeyDecoderOptions{.charset = c.charset});
        events = decodeAll(plain, c.bytes);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].codepoint, c.character + 0x80);
        EXPECT_FALSE(events[0].modifiers.alt);
    }
    // Characters beyond Latin-1 stay what they are.
    KeyDecoder meta(KeyDecoderOptions{.eightBitMeta = true});
    // The euro sign is U+20AC, above FF, so there is no eighth bit to take as Alt.
    std::vector<KeyEvent> events = decodeAll(meta, "\xe2\x82\xac");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].codepoint, U'\u20ac');
    EXPECT_FALSE(events[0].modifiers.alt);
}

TEST(KeyDecoder, ModeReportsAreRepliesNotKeys) {
    KeyDecoder decoder;
    // A mode report carries the mode and then its state, and ends in $y. The third sequence ends
    // in $x, so it is not taken for one.
    std::vector<KeyEvent> events = decodeAll(decoder, "\x1b[?1034;1$y\x1b[?1034;0$y\x1b[?1$x");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, KeyEventType::ModeReport);
    EXPECT_EQ(events[0].value, 1034);
    EXPECT_EQ(events[0].modeState, 1);
    EXPECT_EQ(events[1].modeState, 0);
    EXPECT_EQ(events[2].type, KeyEventType::Unrecognised);
}

TEST(KeyDecoder, EscDelayIsReadAsNcursesReadsIt) {
    EXPECT_EQ(escapeDelayFrom("25"), 25 * kMillisecond);
    // Zero is a valid delay, distinct from the empty optional that marks an unusable setting.
    EXPECT_EQ(escapeDelayFrom("0"), Nanos{0});
    // Rejected are empty text, a negative number, trailing characters and a number too large; a
    // null pointer, as getenv gives for an unset variable, is refused as well.
    for (const char* bad : {"", "-5", "10ms", "1e3", "99999999999"}) {
        EXPECT_FALSE(escapeDelayFrom(bad).has_value()) << bad;
    }
    EXPECT_FALSE(escapeDelayFrom(nullptr).has_value());
}

// A run of Esc bytes, whole or in pieces of any size: one Esc key per byte,
// decoded without a chain of calls one per byte held back.
TEST(KeyDecoder, ALongRunOfEscBytesIsOneEscKeyEach) {
    const std::string run(100'000, '\x1b');
    std::mt19937 random(14);
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "random chunks" : "one piece");
        KeyDecoder decoder;
        std::vector<KeyEvent> events;
        Nanos now = 0;
        for (size_t at = 0; at < run.size();) {
            // Chunks have 1 to 700 bytes, and the next line clips the last one to what remains.
            size_t n = chunked ? std::uniform_int_distribution<size_t>(1, 700)(random) : run.size();
            n = std::min(n, run.size() - at);
            // The time moves 1 ns per chunk, at most 0.1 ms in all, so no deadline passes until
            // decodeAll() below. The run is thus held together by the decoder and not split by
            // time.
            for (KeyEvent& e : decoder.feed(std::string_view(run).substr(at, n), now++))
                events.push_back(std::move(e));
            at += n;
        }
        for (KeyEvent& e : decodeAll(decoder, "", now)) events.push_back(std::move(e));
        ASSERT_EQ(events.size(), run.size());
        EXPECT_EQ(rawOf(events), run);
        // Alt must be absent because an Esc in front of another key otherwise means Alt, and here
        // each Esc has another in front of it.
        EXPECT_TRUE(std::all_of(events.begin(), events.end(), [](const KeyEvent& e) {
            return e.type == KeyEventType::Key && e.key == pc_key::kEsc && !e.modifiers.alt;
        }));
    }
}

TEST(KeyDecoder, EscInFrontOfASequenceAfterOtherEscBytesIsStillAlt) {
    KeyDecoder decoder;
    // Of the four Esc bytes the first two become keys of their own; the third is the Alt prefix
    // and the fourth starts the Up sequence. In the second group both Esc bytes belong to a single
    // Alt+x event.
    std::vector<KeyEvent> events = decodeAll(decoder, "\x1b\x1b\x1b\x1b[A\x1b\x1bx");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].key, pc_key::kEsc);
    EXPECT_EQ(events[1].key, pc_key::kEsc);
    EXPECT_EQ(events[2].key, pc_key::kUp);
    EXPECT_TRUE(events[2].modifiers.alt);
    EXPECT_EQ(events[2].raw, "\x1b\x1b[A");
    EXPECT_EQ(events[3].raw, "\x1b\x1bx");
    EXPECT_TRUE(events[3].modifiers.alt);
}

}  // namespace
}  // namespace pc
