#include "dialer/dialing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "console/sound.h"
#include "dialer/dialer.h"
#include "dialer/window.h"
#include "dialer/window_layout.h"
#include "pc/com_port.h"
#include "support/nuv_files.h"
#include "support/pc_rig.h"
#include "virtual/recording_serial_line.h"

namespace nuv {
namespace {

using pc::kMillisecond;
using pc::Nanos;

constexpr const char* kLogPath = "C:\\NUV.LOG";

using nuvtest::Entry;

// The window tests' settings on COM1, with the call log on.
Settings DialSettings() {
    Settings s = nuvtest::ColourSetSettings();
    s.ComPort = 1;
    s.LogCall = -1;
    return s;
}

// A recording line whose host side takes time, as a serial device's system
// calls do (a USB adapter's status query costs 100 us): each call moves the
// host's clock on. It notes the host's time at each byte.
class SlowSerialDevice : public pc::RecordingSerialLine {
  public:
    explicit SlowSerialDevice(pc::VirtualClock& host) : RecordingSerialLine(host), host_(host) {}
    void send(uint8_t byte, Nanos at) override {
        hostTimes.push_back(host_.now());
        host_.advance(sendTakes);
        RecordingSerialLine::send(byte, at);
    }
    pc::ModemLines modemStatus() override {
        host_.advance(statusTakes);
        return RecordingSerialLine::modemStatus();
    }
    void setInUse(bool inUse) override {
        if (inUse) host_.advance(openTakes);
        RecordingSerialLine::setInUse(inUse);
    }

    Nanos sendTakes = 0;
    Nanos statusTakes = 0;
    Nanos openTakes = 0;           // the host device is opened as the UART is taken into use
    std::vector<Nanos> hostTimes;  // of every byte sent

  private:
    pc::VirtualClock& host_;
};

// A dialer copy in a loaded program, on a PC with COM1 wired to a recording line.
struct DialRig {
    explicit DialRig(bool withCom1 = true) {
        if (withCom1) com1.emplace(rig.machine(), 1, line);
    }

    // Runs body in the program after the window has been built.
    nuvtest::PcRig::RunResult run(const std::function<void(Dialer&, ModemLink&)>& body) {
        nuvtest::LambdaProgram program([&](const pc::ProgramContext& ctx) {
            DosServices dos(ctx.machine, {ctx.dataSegment, 0});
            Dialer dialer(NonResidentProfile(), dos);
            dialer.settings = settings;
            dialer.startup.LogPath = kLogPath;
            dialer.window.codeSegment = ctx.codeSegment;
            dialer.table.DirFile = "NUV.DIR";
            for (size_t i = 0; i < entries.size(); ++i) {
                dialer.table.setSlot(kFirstEntrySlot + static_cast<int>(i), entries[i]);
            }
            dialer.table.LastSlot = static_cast<int16_t>(entries.size() + 6);
            BuildWindow(dialer);
            ModemLink modem(dos, ctx.codeSegment);
            dialerSeen = &dialer;
            body(dialer, modem);
            currentAfter = dialer.table.CurrentEntry;
            changedAfter = dialer.table.DirectoryChanged;
            dialerSeen = nullptr;
        });
        return rig.run(program, "C:\\NUVN.EXE");
    }
    // InitModem, then a dial of the current entry.
    nuvtest::PcRig::RunResult dial() {
        return run([&](Dialer& d, ModemLink& m) {
            InitModem(d, m);
            line.clearRecord();
            before = rig.screen();
            dialStart = rig.machine().now();
            DialCurrentEntry(d, m);
        });
    }

    std::string sent() const { return line.sentText(); }
    std::vector<Nanos> gaps() const {
        std::vector<Nanos> result;
        const auto& s = line.sent();
        for (size_t i = 1; i < s.size(); ++i) result.push_back(s[i].at - s[i - 1].at);
        return result;
    }
    std::string log() const { return rig.readFile(kLogPath); }
    // The last call line of the log, without CR LF.
    std::string lastLogLine() const {
        std::string text = log();
        if (text.size() < 2) return {};
        size_t start = text.rfind("\r\n", text.size() - 3);
        return text.substr(start == std::string::npos ? 0 : start + 2,
                           text.size() - 2 - (start == std::string::npos ? 0 : start + 2));
    }

    nuvtest::PcRig rig;
    SlowSerialDevice line{rig.clock()};
    std::optional<pc::ComPort> com1;
    Settings settings = DialSettings();
    std::vector<std::string> entries = {Entry("JS", "Smith, John", "", "1-555-234-5678")};
    Dialer* dialerSeen = nullptr;
    pc::TextScreen before;
    Nanos dialStart = 0;
    int16_t currentAfter = 0;
    int16_t changedAfter = 0;
};

// A 10 ms pause measured on timer 2 is 11904 counts of 1.193 MHz: 9.98 ms.
void ExpectTenMillisecondSpacing(const std::vector<Nanos>& gaps, size_t from, size_t to) {
    for (size_t i = from; i < to && i < gaps.size(); ++i) {
        EXPECT_GE(gaps[i], 9'900'000) << "gap " << i;
        EXPECT_LE(gaps[i], 10'100'000) << "gap " << i;
    }
}

TEST(Dialing, InitModemSendsResetFixedSetUpAndModemInitTenMillisecondsApart) {
    DialRig d;
    d.settings.ModemInit = "  ATM0L1 ";
    d.run([&](Dialer& dialer, ModemLink& modem) {
        InitModem(dialer, modem);
        EXPECT_EQ(modem.PortNumber, 1);
        EXPECT_EQ(modem.LineSpeed, 1200);
        EXPECT_EQ(modem.ParityCode, 0);
        EXPECT_FALSE(modem.port.isOpen());
    });
    EXPECT_EQ(d.sent(), "ATZ\rATE0S0=0S11=65Q1\rATM0L1\r");
    std::vector<Nanos> gaps = d.gaps();
    ASSERT_EQ(gaps.size(), 27u);
    ExpectTenMillisecondSpacing(gaps, 0, 3);
    // After the reset's CR: its 10 ms, then two tick changes (55 to 110 ms).
    EXPECT_GE(gaps[3], 10 * kMillisecond + 54 * kMillisecond);
    EXPECT_LE(gaps[3], 10 * kMillisecond + 110 * kMillisecond);
    ExpectTenMillisecondSpacing(gaps, 4, 27);
    EXPECT_EQ(d.com1->uart().divisor(), 96);
    EXPECT_FALSE(d.line.dtr());  // closed again
    EXPECT_EQ(d.rig.machine().vector(0x0C), pc::Bios::kDummyEntry);
}

TEST(Dialing, BlankModemInitSendsNothingAfterTheFixedSetUp) {
    DialRig d;
    d.settings.ModemInit = std::string("  \0 ", 4);
    d.run([](Dialer& dialer, ModemLink& modem) { InitModem(dialer, modem); });
    EXPECT_EQ(d.sent(), "ATZ\rATE0S0=0S11=65Q1\r");
}

TEST(Dialing, BaudRateTextGivesTheLineSpeed) {
    struct Case {
        std::string baudRate;
        uint16_t divisor;
    };
    // Text without a usable speed (0) opens at 1200 bit/s.
    for (const Case& c : {Case{"300", 384}, Case{"1200", 96}, Case{"2400", 48}, Case{"9600", 12},
                          Case{" 2400x", 48}, Case{"", 96}, Case{"fast", 96}, Case{"0", 96}}) {
        DialRig d;
        d.settings.BaudRate = c.baudRate;
        d.run([](Dialer& dialer, ModemLink& modem) { InitModem(dialer, modem); });
        EXPECT_EQ(d.com1->uart().divisor(), c.divisor) << c.baudRate;
        EXPECT_EQ(d.sent().substr(0, 4), "ATZ\r") << c.baudRate;
    }
}

TEST(Dialing, LeadingValueReadsDigitsAfterBlanks) {
    EXPECT_EQ(LeadingValue("9600"), 9600);
    EXPECT_EQ(LeadingValue("  300 "), 300);
    EXPECT_EQ(LeadingValue("12a4"), 12);
    EXPECT_EQ(LeadingValue("-5"), 0);
    EXPECT_EQ(LeadingValue(""), 0);
}

TEST(Dialing, AtThreeHundredTheLastBytesOfACommandAreLostAtClose) {
    DialRig d300;
    d300.settings.BaudRate = "300";
    auto initThenReset = [&](DialRig& d) {
        d.run([&](Dialer& dialer, ModemLink& modem) {
            InitModem(dialer, modem);
            WaitTicks(dialer.dos.machine(), 5);  // what the UART still held has gone out
            d.line.clearRecord();
            ResetModemOnLeave(dialer, modem);
            WaitTicks(dialer.dos.machine(), 5);  // the UART finishes what it holds
        });
    };
    initThenReset(d300);
    EXPECT_EQ(d300.sent(), "ATZ");  // the CR was still queued when the port closed

    DialRig d1200;
    initThenReset(d1200);
    EXPECT_EQ(d1200.sent(), "ATZ\r");
    EXPECT_EQ(d1200.com1->uart().modemControl(), 0x08);
}

TEST(Dialing, InitModemAtThreeHundredLosesTheEndOfTheSetUp) {
    DialRig d;
    d.settings.BaudRate = "300";
    d.run([](Dialer& dialer, ModemLink& modem) { InitModem(dialer, modem); });
    std::string full = "ATZ\rATE0S0=0S11=65Q1\r";
    std::string sent = d.sent();
    EXPECT_LT(sent.size(), full.size());
    EXPECT_EQ(sent, full.substr(0, sent.size()));
}

TEST(Dialing, DialSendsCommandNumberAndCrThenHangsUpOnSpace) {
    DialRig d;
    d.rig.keys().press("a").press("Enter").press("F1").wait(500 * kMillisecond).press("Space");
    auto result = d.dial();
    EXPECT_FALSE(result.inputExhausted);
    EXPECT_EQ(d.sent(), "ATDT1-555-234-5678\rATH0\r");
    std::vector<Nanos> gaps = d.gaps();
    ExpectTenMillisecondSpacing(gaps, 0, 18);   // the dial command
    EXPECT_GE(gaps[18], 500 * kMillisecond);    // the wait for Space
    ExpectTenMillisecondSpacing(gaps, 19, 23);  // the hang-up
    EXPECT_EQ(d.line.sent().front().at, d.dialStart);
    EXPECT_FALSE(d.line.dtr());
    // Everything under the dial screen is back.
    EXPECT_EQ(d.rig.screen().cells, d.before.cells);
    EXPECT_EQ(d.currentAfter, kFirstEntrySlot);
    EXPECT_EQ(d.changedAfter, 0);
}

// The host's work for the serial device is done beside the machine's code,
// as a UART does its own: however long the writes and status queries take,
// the command's bytes leave 10 ms apart on the host's clock as well, without
// drifting.
TEST(Dialing, CommandBytesKeepTheirPaceWhenTheSerialDeviceIsSlow) {
    DialRig d;
    d.line.sendTakes = 150'000;
    d.line.statusTakes = 100'000;
    d.rig.keys().press("a").press("Enter").press("F1").wait(500 * kMillisecond).press("Space");
    d.dial();
    ASSERT_EQ(d.sent(), "ATDT1-555-234-5678\rATH0\r");
    size_t first = d.line.hostTimes.size() - d.sent().size();
    std::vector<Nanos> gaps;
    for (size_t i = first + 1; i <= first + 18; ++i) {
        gaps.push_back(d.line.hostTimes[i] - d.line.hostTimes[i - 1]);
    }
    Nanos mean = (d.line.hostTimes[first + 18] - d.line.hostTimes[first]) / 18;
    EXPECT_GE(mean, 9'950'000);
    EXPECT_LE(mean, 10'000'000);
    Nanos firstHalf = 0;
    Nanos secondHalf = 0;
    for (size_t i = 0; i < 9; ++i) {
        firstHalf += gaps[i];
        secondHalf += gaps[i + 9];
    }
    EXPECT_LE(std::abs(secondHalf - firstHalf) / 9, 50'000);
    // Only when a status query falls in a gap does that one gap move.
    for (Nanos gap : gaps) EXPECT_NEAR(gap, 9'977'000, 110'000);
}

// A long device job before the first byte (opening the serial device) is not
// made up on the first wait, beyond the bound: the second byte does not
// follow early.
TEST(Dialing, ASlowOpeningOfTheSerialDeviceIsNotMadeUpOnTheFirstGap) {
    DialRig d;
    d.line.openTakes = 5 * kMillisecond;
    d.rig.keys().press("a").press("Enter").press("F1").wait(500 * kMillisecond).press("Space");
    d.dial();
    ASSERT_EQ(d.sent(), "ATDT1-555-234-5678\rATH0\r");
    size_t first = d.line.hostTimes.size() - d.sent().size();
    Nanos firstGap = d.line.hostTimes[first + 1] - d.line.hostTimes[first];
    // Short by no more than the half millisecond of device work held back
    // between two wake-ups.
    EXPECT_GE(firstGap, 9'470'000);
    EXPECT_LE(firstGap, 10'000'000);
}

TEST(Dialing, DialScreenShowsTheNumberUntilSpace) {
    DialRig d;
    d.rig.keys().press("Enter").press("x");  // swallowed; then the script ends while waiting
    auto result = d.dial();
    ASSERT_TRUE(result.inputExhausted);
    EXPECT_EQ(d.sent(), "ATDT1-555-234-5678\r");
    EXPECT_EQ(d.rig.text(15, 74, 4), "Dial");
    std::string rule(76, cp437::kHorizontal);
    EXPECT_EQ(d.rig.text(19, 3, 76), rule);
    EXPECT_EQ(d.rig.text(21, 3, 76), rule);
    std::string message = std::string(7, ' ') + "Dialing  1-555-234-5678   " + cp437::kSolidSquare +
                          "   Press Spacebar to Disconnect";
    message.resize(76, ' ');
    EXPECT_EQ(d.rig.text(20, 3, 76), message);
    for (int column = 3; column <= 78; ++column) EXPECT_EQ(d.rig.attribute(20, column), 121);
    // The key line loses its key colours.
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(d.rig.attribute(25, column), 23);
    EXPECT_EQ(d.rig.text(25, 1, 80), d.before.text(25, 1, 80));
}

TEST(Dialing, WithoutASerialPortTheDialScreenStillWaitsForSpace) {
    DialRig d(false);
    d.rig.keys().press("Space");
    int16_t openStatus = -1;
    d.run([&](Dialer& dialer, ModemLink& modem) {
        InitModem(dialer, modem);
        d.before = d.rig.screen();
        DialCurrentEntry(dialer, modem);
        int16_t op = modem_op::kOpen, data = 0, port = 1, speed = 1200, parity = 0;
        modem.port(op, data, port, speed, parity);
        openStatus = op;
    });
    EXPECT_EQ(openStatus, modem_status::kNotOpen);
    EXPECT_EQ(d.rig.screen().cells, d.before.cells);
    // The call was logged all the same.
    EXPECT_NE(d.lastLogLine().find("1-555-234-5678"), std::string::npos);

    DialRig waiting(false);
    ASSERT_TRUE(waiting.dial().inputExhausted);
    EXPECT_EQ(waiting.rig.text(20, 10, 9), "Dialing  ");
}

TEST(Dialing, ComPortZeroOnlyBeeps) {
    for (int16_t comPort : {0, -1}) {
        DialRig d;
        d.settings.ComPort = comPort;
        d.run([&](Dialer& dialer, ModemLink& modem) {
            InitModem(dialer, modem);
            EXPECT_EQ(modem.PortNumber, comPort);
            EXPECT_EQ(modem.LineSpeed, 1200);
            d.before = d.rig.screen();
            DialCurrentEntry(dialer, modem);
            EXPECT_EQ(d.rig.screen().cells, d.before.cells);
            ResetModemOnLeave(dialer, modem);
        });
        EXPECT_EQ(d.sent(), "");
        EXPECT_FALSE(d.rig.fileExists(kLogPath));
        ASSERT_EQ(d.rig.speaker().tones().size(), 1u);
        EXPECT_NEAR(d.rig.speaker().tones()[0].hertz, 200, 1);
        EXPECT_EQ(d.rig.machine().vector(0x0C), pc::Bios::kDummyEntry);
    }
}

TEST(Dialing, NumberIsTheTextAfterTheLastBlank) {
    EXPECT_EQ(NumberOfEntry(Entry("JS", "Smith, John", "", "1 555 234-5678")), "234-5678");
    EXPECT_EQ(NumberOfEntry("no-blank-at-all"), "no-blank-at-all");
    EXPECT_EQ(NumberOfEntry("ends with a blank "), "");

    DialRig d;
    d.entries = {Entry("JS", "Smith, John", "", "1 555 234-5678")};
    d.rig.keys().press("Space");
    d.dial();
    EXPECT_EQ(d.sent(), "ATDT234-5678\rATH0\r");
}

TEST(Dialing, LongDistanceRule) {
    struct Case {
        std::string number, code, result;
    };
    for (const Case& c : {
             Case{"1-555-234-5678", "1-555-", "234-5678"},      // p = 1
             Case{"1-555-234-5678", "555", "1-234-5678"},       // p = 3
             Case{"1-555-234-5678", "", "1-555-234-5678"},      // no code
             Case{"1-555-234-5678", "   ", "1-555-234-5678"},   // a blank code
             Case{"234-5678", "234", "234-5678"},               // eight characters: never
             Case{"1234567", "1", "1234567"},                   // fewer: never
             Case{"1-555-234-5678", "?-555", "234-5678"},       // "?" matches any one
             Case{"1-555-234-5678", "5", "1-55234-5678"},       // rightmost of 3, 4, 5
             Case{"1-555-234-5678", "678", "1-555-234-5678"},   // only at 12: not used
             Case{"0123456789-5678", "9", "0123456789-5678"},   // at 10: not used
             Case{"0123456789-5678", "8", "01234567789-5678"},  // at 9: used
             Case{"123456789", "?", "1234567823456789"},        // p = 9
             Case{"123456789", "1234567890", "123456789"},      // longer than the number
         }) {
        EXPECT_EQ(ApplyLongDistanceRule(c.number, c.code), c.result)
            << c.number << " with " << c.code;
    }
}

TEST(Dialing, LongDistanceResultIsLoggedAndDialled) {
    struct Case {
        std::string code, dialled;
    };
    for (const Case& c : {Case{"1-555-", "234-5678"}, Case{"555", "1-234-5678"}}) {
        DialRig d;
        d.settings.LDistCode = c.code;
        d.rig.keys().press("Space");
        d.dial();
        EXPECT_EQ(d.sent(), "ATDT" + c.dialled + "\rATH0\r");
        std::string field(14 - c.dialled.size(), ' ');
        EXPECT_EQ(d.lastLogLine().substr(28, 14), field + c.dialled) << c.code;
    }
}

TEST(Dialing, AccessCodeComesAfterLoggingOnScreenAndInTheBytes) {
    DialRig d;
    d.settings.AccessCode = " 9 ";
    d.entries = {Entry("JS", "Smith, John", "", "234-5678")};
    d.rig.keys().press("Space");
    d.dial();
    EXPECT_EQ(d.sent(), "ATDT9234-5678\rATH0\r");
    std::string line = d.lastLogLine();
    EXPECT_EQ(line.substr(28, 14), "      234-5678");
    EXPECT_EQ(line.substr(3, 22), "Smith, John           ");

    DialRig onScreen;
    onScreen.settings.AccessCode = "9";
    onScreen.entries = {Entry("JS", "Smith, John", "", "234-5678")};
    onScreen.dial();
    EXPECT_EQ(onScreen.rig.text(20, 10, 17), "Dialing  9234-567");
    EXPECT_EQ(onScreen.lastLogLine().substr(28, 14), "      234-5678");
}

TEST(Dialing, LogTypeDecidesWhetherTheDialIsLogged) {
    DialRig d;
    d.settings.LogType = "Loc.";
    d.rig.keys().press("Space");
    d.dial();
    EXPECT_TRUE(d.rig.fileExists(kLogPath));  // opened and closed all the same
    EXPECT_EQ(d.log(), "");

    DialRig off;
    off.settings.LogCall = 0;
    off.rig.keys().press("Space");
    off.dial();
    EXPECT_FALSE(off.rig.fileExists(kLogPath));
    EXPECT_EQ(off.sent(), "ATDT1-555-234-5678\rATH0\r");
}

TEST(Dialing, ALongNumberStaysOnTheMessageRow) {
    DialRig d;
    std::string number(60, '7');
    d.entries = {Entry("JS", "X", "", number)};
    d.dial();
    std::string expected = std::string(7, ' ') + "Dialing  " + number;
    expected.resize(76, ' ');
    EXPECT_EQ(d.rig.text(20, 3, 76), expected);
    // The bar's markers and the rows around it are untouched.
    EXPECT_EQ(d.rig.character(20, 79), static_cast<uint8_t>(cp437::kLeftMarker));
    EXPECT_EQ(d.rig.text(21, 3, 76), std::string(76, cp437::kHorizontal));
    EXPECT_EQ(d.rig.text(21, 79, 2), d.before.text(21, 79, 2));
    EXPECT_EQ(d.sent(), "ATDT" + number + "\r");
}

TEST(Dialing, ResetModemOnLeaveSendsTheResetAlone) {
    DialRig d;
    d.run([](Dialer& dialer, ModemLink& modem) {
        InitModem(dialer, modem);
        ResetModemOnLeave(dialer, modem);
    });
    EXPECT_EQ(d.sent().substr(d.sent().size() - 4), "ATZ\r");
    EXPECT_FALSE(d.line.dtr());
}

TEST(Dialing, PluggedIntoTheWindow) {
    DialRig d;
    d.rig.keys().press("Space");
    d.run([](Dialer& dialer, ModemLink& modem) {
        PlugModemCommands(dialer, modem);
        RunInitModem(dialer);
        RunDialCurrentEntry(dialer);
        RunResetModemOnLeave(dialer);
    });
    EXPECT_EQ(d.sent(), "ATZ\rATE0S0=0S11=65Q1\rATDT1-555-234-5678\rATH0\rATZ\r");
}

}  // namespace
}  // namespace nuv
