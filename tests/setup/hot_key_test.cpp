// The hot key: how it is shown, and its capture through NUVC's own INT 09h
// handler from the raw scan codes of the keyboard.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "host/terminal/key_decoder.h"
#include "host/terminal/terminal_keyboard.h"
#include "pc/bios/bios_data_area.h"
#include "pc/io_bus.h"
#include "pc/system_control_port.h"
#include "setup/hot_key.h"
#include "setup/setup_rig.h"
#include "support/nuv_files.h"

namespace {

using nuvtest::SetupRig;

// 1Bh is the look of a cell at rest and 79h the look of the cells that wait for input; the tests
// tell the two apart by attribute alone.
constexpr uint8_t kNormal = 0x1B;
constexpr uint8_t kActive = 0x79;

// The high byte is the shift mask and the low byte the scan code, each shown as two hex digits. A
// zero mask gives an empty text, while a zero scan code is still shown as "00". FFFFh is -1 as an
// int16_t, so the case with "FF" and "FF" also fails if sign extension gets into the digits.
TEST(SetupHotKey, ShownAsMaskAndScanDigits) {
    struct Case {
        uint16_t hotKey;
        const char* mask;
        const char* scan;
    };
    const Case cases[] = {
        {0x0839, "08", "39"}, {0x0139, "01", "39"}, {0x1234, "12", "34"}, {0xFFFF, "FF", "FF"},
        {0x00AB, "", "AB"},   {0x0010, "", "10"},   {0x000F, "", "0F"},   {0x0000, "", "00"},
    };
    for (const Case& c : cases) {
        nuv::HotKeyTexts texts = nuv::HotKeyTextsOf(static_cast<int16_t>(c.hotKey));
        EXPECT_EQ(texts.mask, c.mask) << std::hex << c.hotKey;
        EXPECT_EQ(texts.scan, c.scan) << std::hex << c.hotKey;
    }
    nuv::Settings settings = nuvtest::ColourSetSettings();
    settings.HotKey = 0x000F;
    SetupRig s;
    s.writeSettings(settings);
    ASSERT_TRUE(s.run().inputExhausted);
    // With no mask, the two digit cells stay blank and Scan keeps its column: one space, two blank
    // digits and two spaces make the five after "Mask".
    EXPECT_EQ(s.rig.text(23, 52, 28), " HotKey : Mask     Scan 0F  ");
}

// The codes are raw bytes from the keyboard: a release is the make code with bit 7 set (39h, then
// B9h), and E0h is the prefix of the extended keys.
struct CaptureCase {
    const char* name;
    std::vector<uint8_t> codes;  // after F2
    const char* mask;
    const char* scan;
    int beeps;
};

// Runs F2 and the codes, then Esc.
void capture(SetupRig& s, const std::vector<uint8_t>& codes) {
    s.keys().press("F2");
    s.keys().scanCodes(codes);
}

TEST(SetupHotKey, CaptureTakesAModifierThenAnyKey) {
    // The first modifier pressed gives the mask: 01 right Shift, 02 left Shift, 04 Ctrl, 08 Alt.
    // The next make code, whatever the key, gives the scan half. In "A, right Shift, A" the first
    // 1Eh is refused with a beep, 36h sets mask 01 and the second 1Eh is taken. Releases and E0h
    // neither count nor beep, so right Ctrl gives the same 04 as left Ctrl, and a repeated 38h
    // serves as the key after Alt.
    const CaptureCase cases[] = {
        {"Alt+Space", {0x38, 0x39, 0xB9, 0xB8}, "08", "39", 0},
        {"A, right Shift, A", {0x1E, 0x9E, 0x36, 0xB6, 0x1E, 0x9E}, "01", "1E", 1},
        {"Alt held until it repeats", {0x38, 0x38, 0x38, 0xB8}, "08", "38", 0},
        {"left Shift and F1", {0x2A, 0x3B, 0xBB, 0xAA}, "02", "3B", 0},
        {"left Ctrl and Esc", {0x1D, 0x01, 0x81, 0x9D}, "04", "01", 0},
        {"right Ctrl and Alt", {0xE0, 0x1D, 0x38, 0xB8, 0xE0, 0x9D}, "04", "38", 0},
        {"right Alt and grey Up", {0xE0, 0x38, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0xB8}, "08", "48", 0},
        {"two refused keys", {0x10, 0x90, 0x39, 0xB9, 0x38, 0x2A, 0xAA, 0xB8}, "08", "2A", 2},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetupRig s;
        // Read before the run, as the value the vector must have again afterwards.
        pc::FarPtr biosVector = s.rig.machine().vector(0x09);
        capture(s, c.codes);
        // Esc ends the form and stores the record; without it there would be no file for
        // storedSettings to read.
        s.keys().press("Esc");
        auto run = s.run();
        ASSERT_FALSE(run.inputExhausted);
        nuv::HotKeyTexts texts = nuv::HotKeyTextsOf(s.storedSettings().HotKey);
        EXPECT_EQ(texts.mask, c.mask);
        EXPECT_EQ(texts.scan, c.scan);
        int beeps = 0;
        // Counts tones in a band around 500 Hz, so a small rounding of the frequency does not
        // matter.
        for (const auto& tone : s.rig.speaker().tones())
            beeps += tone.hertz > 495 && tone.hertz < 505;
        EXPECT_EQ(beeps, c.beeps);
        // The BIOS saw none of the captured keys, and has its vector back.
        EXPECT_EQ(s.rig.machine().vector(0x09), biosVector);
        EXPECT_EQ(s.rig.machine().peek8({pc::bda::kSegment, pc::bda::kShiftFlags}), 0);
    }
}

TEST(SetupHotKey, TheCaptureShowsWhichHalfItWaitsFor) {
    SetupRig s;
    // Down moves to field 2 first, so that the check of row 18, column 18 can show that F2 takes
    // the highlight away from the field it was pressed in.
    s.keys().press("Down").press("F2");
    ASSERT_TRUE(s.run().inputExhausted);
    // "Mask 08  Scan 39" starts in column 62, which puts the mask digits in columns 67 and 68 and
    // the scan digits in 76 and 77.
    EXPECT_EQ(s.attribute(23, 67), kActive);
    EXPECT_EQ(s.attribute(23, 68), kActive);
    EXPECT_EQ(s.attribute(23, 76), kNormal);
    EXPECT_EQ(s.attribute(18, 18), kNormal);  // the field left
    EXPECT_EQ(s.rig.text(23, 67, 2), "08");   // the old mask stays until a new one is taken
    // The script ran out inside the capture, so this checks that the vector is also put back when
    // the run is stopped there.
    EXPECT_EQ(s.rig.machine().handlerName(s.rig.machine().vector(0x09)), "BIOS INT 09h");

    SetupRig half;
    // The A is refused and right Shift is pressed without a release: the make code alone completes
    // the mask, and the highlight moves on to the scan digits, which still show the old 39.
    half.keys().press("F2").scanCodes({0x1E, 0x9E, 0x36});
    ASSERT_TRUE(half.run().inputExhausted);
    EXPECT_EQ(half.rig.text(23, 62, 16), "Mask 01  Scan 39");
    EXPECT_EQ(half.attribute(23, 67), kNormal);
    EXPECT_EQ(half.attribute(23, 76), kActive);
    EXPECT_EQ(half.attribute(23, 77), kActive);
}

TEST(SetupHotKey, TheFormGoesOnInFieldOneWithTheKeyboardBackToTheBios) {
    SetupRig s;
    // Eight Downs lead to field 9, so that a return to field 1 can be told from staying in place.
    for (int i = 0; i < 8; ++i) s.keys().press("Down");
    capture(s, {0x38, 0x39, 0xB9, 0xB8});
    // Alt+C and "31" reach ColorGeneral only if the form is in field 1 and the BIOS handler is
    // serving the keyboard again.
    s.keys().press("Alt+C").type("31").press("Esc");
    ASSERT_FALSE(s.run().inputExhausted);
    nuv::Settings stored = s.storedSettings();
    EXPECT_EQ(stored.HotKey, 0x0839);
    EXPECT_EQ(stored.ColorGeneral, 31);
}

// Bytes a terminal sends, each piece typed when the program waits for a
// key, through the same decoder and scan-code encoder as on the real terminal.
class TerminalTyping : public pc::VirtualInput {
  public:
    // The rig is given a pointer to this object, so it has to stay alive for as long as the rig
    // runs.
    TerminalTyping(nuvtest::PcRig& rig, int keyboardFlags)
        : controller_(rig.machine().keyboard()), keyboard_(rig.machine(), options(keyboardFlags)) {
        rig.events().addInput(this);
    }
    void send(std::string bytes) { pieces_.push_back(std::move(bytes)); }

    // A piece is due when the program waits for a key and the controller has passed on the codes
    // of the piece before; typed earlier, the bytes after F2 could arrive before the capture has
    // begun.
    pc::Nanos due(pc::Nanos now, pc::WaitReason reason) override {
        if (pieces_.empty() || !controller_.idle() || reason != pc::WaitReason::Key)
            return pc::kNever;
        return now;
    }
    // Relies on due() having found a piece: front() on an empty deque is undefined.
    void fire() override {
        keyboard_.receive(pieces_.front());
        pieces_.pop_front();
    }
    bool exhausted() const override {
        return pieces_.empty() && controller_.idle();  // each piece is a whole sequence
    }

  private:
    // Static because the constructor calls it while keyboard_ is still being built.
    static pc::KeyDecoderOptions options(int flags) {
        pc::KeyDecoderOptions o;
        o.keyboardFlags = flags;
        return o;
    }
    pc::KeyboardController& controller_;
    pc::TerminalKeyboard keyboard_;
    std::deque<std::string> pieces_;
};

TEST(SetupHotKey, FromTheTerminalWithAndWithoutTheKeyboardProtocol) {
    struct Case {
        const char* name;
        int flags;
        std::vector<std::string> bytes;  // after F2
        int16_t hotKey;
    };
    // With flags 0 a modifier arrives only as part of a key, so "A" has to be turned into a Shift
    // and 1Eh, and the left Shift is chosen: 021Eh. The kitty sequences report bare modifiers with
    // their side; after the colon, 2 is a repeat and 3 a release.
    const Case cases[] = {
        {"legacy Alt+Space", 0, {"\x1b "}, 0x0839},
        {"legacy Ctrl+Home", 0, {"\x1b[1;5H"}, 0x0447},
        {"legacy Shift+A: the left Shift", 0, {"A"}, 0x021E},
        {"kitty bare right Shift, then a",
         pc::keyboard_flags::kAll,
         {"\x1b[57447;2u", "\x1b[57447;2:3u", "\x1b[97u", "\x1b[97;1:3u"},
         0x011E},
        {"kitty bare left Shift, then right Alt",
         pc::keyboard_flags::kAll,
         {"\x1b[57441;2u", "\x1b[57441;2:3u", "\x1b[57449;3u", "\x1b[57449;3:3u"},
         0x0238},
        {"kitty Alt held until it repeats",
         pc::keyboard_flags::kAll,
         {"\x1b[57443;3u", "\x1b[57443;3:2u", "\x1b[57443;3:3u"},
         0x0838},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupRig s;
        TerminalTyping terminal(s.rig, c.flags);
        terminal.send("\x1bOQ");  // F2
        for (const std::string& piece : c.bytes) terminal.send(piece);
        ASSERT_TRUE(s.run().inputExhausted);
        nuv::HotKeyTexts texts = nuv::HotKeyTextsOf(c.hotKey);
        // No Esc was sent, so there is no stored file and the result is read from the screen:
        // 0447h must appear as "Mask 04  Scan 47".
        EXPECT_EQ(s.rig.text(23, 62, 16), "Mask " + texts.mask + "  Scan " + texts.scan);
        EXPECT_EQ(s.attribute(17, 18), kActive);  // field 1 again
    }
}

// Port 61h as the CPU sees it, with every write kept.
class ControlPortSpy : public pc::IoHandler {
  public:
    explicit ControlPortSpy(pc::Machine& machine) : machine_(machine) {
        // The real port has to be detached first, since the spy takes over the same address.
        machine.io().detach(machine.systemControl());
        machine.io().attach(pc::SystemControlPort::kPort, pc::SystemControlPort::kPort, *this);
    }
    // Puts the real port back through machine_, so a spy must be destroyed before the rig that
    // owns the machine.
    ~ControlPortSpy() override {
        machine_.io().detach(*this);
        machine_.io().attach(pc::SystemControlPort::kPort, pc::SystemControlPort::kPort,
                             machine_.systemControl());
    }
    uint8_t readPort(uint16_t port) override { return machine_.systemControl().readPort(port); }
    // Writes are passed on after being noted, so the port keeps working as it would without the
    // spy.
    void writePort(uint16_t port, uint8_t value) override {
        writes.push_back(value);
        machine_.systemControl().writePort(port, value);
    }
    std::vector<uint8_t> writes;

  private:
    pc::Machine& machine_;
};

TEST(SetupHotKey, TheHandlerAcknowledgesEveryCodeThroughBit7OfPort61) {
    SetupRig s;
    ControlPortSpy spy(s.rig.machine());
    capture(s, {0x38, 0x39, 0xB9, 0xB8});
    ASSERT_TRUE(s.run().inputExhausted);
    // Two codes taken by the capture (38h and 39h): each time bit 7 set,
    // then the old value back.
    int pulses = 0;
    // Looks at neighbouring pairs: 81h followed by 01h is a pulse, 81h followed by 03h is not,
    // because the other bits must come back unchanged. Writing the bound as i + 1 keeps it right
    // for an empty list.
    for (std::size_t i = 0; i + 1 < spy.writes.size(); ++i) {
        if ((spy.writes[i] & 0x80) && spy.writes[i + 1] == (spy.writes[i] & 0x7F)) ++pulses;
    }
    EXPECT_EQ(pulses, 2);
    EXPECT_EQ(s.rig.machine().systemControl().value() & 0x80, 0);
}

}  // namespace
