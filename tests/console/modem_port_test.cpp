/*
 * Drives the modem driver against an emulated PC with two serial ports and checks vectors,
 * interrupt mask, UART registers and the bytes on each line. A call passes five values by
 * reference, and the driver writes its status and results back into them. Sent bytes go through a
 * 128-place queue and the UART to a recording line, and received bytes come back through a second
 * queue. Both depend on interrupts and on machine time moving, so tests send or receive, run the
 * clock, then look. A port must be opened before data can pass, while handshake switches and
 * counters also answer with it closed.
 */
#include "console/modem_port.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/dos_services.h"
#include "host/posix_file_system.h"
#include "pc/bios/bios.h"
#include "pc/bios/bios_data_area.h"
#include "pc/com_port.h"
#include "pc/dos/dos.h"
#include "pc/file_system.h"
#include "pc/machine.h"
#include "support/bios_machine.h"
#include "virtual/recording_serial_line.h"

namespace nuv {
namespace {

using pc::kMillisecond;
using pc::Nanos;

// Distinct far addresses, so a vector comparison tells the driver's handler from either previous
// one.
constexpr pc::FarPtr kHandlerAt{0x5000, 0x0010};
constexpr pc::FarPtr kTransferArea{0x6000, 0x0000};
constexpr pc::FarPtr kPreviousCom1Handler{0x7000, 0x0100};
constexpr pc::FarPtr kPreviousCom2Handler{0x7000, 0x0200};

// Records every access to a port range nobody else decodes.
class PortSpy : public pc::IoHandler {
  public:
    // 0xFF is what an undriven bus returns, so a driver that did probe these ports would see them
    // as empty.
    uint8_t readPort(uint16_t port) override {
        accesses.push_back(port);
        return 0xFF;
    }
    void writePort(uint16_t port, uint8_t) override { accesses.push_back(port); }
    std::vector<uint16_t> accesses;
};

struct ModemRig : nuvtest::BiosMachine {
    // The flags choose which serial cards exist. Both lines join the event loop either way, so a
    // test can refer to them without its port. The previous handlers do nothing and serve as known
    // vector values that a close must put back.
    explicit ModemRig(bool com1 = true, bool com2 = true) {
        events.addInput(&line1);
        events.addInput(&line2);
        if (com1) port1.emplace(machine, 1, line1);
        if (com2) port2.emplace(machine, 2, line2);
        machine.bindHandler(
            kPreviousCom1Handler, [](pc::Registers&) {}, "previous IRQ 4");
        machine.bindHandler(
            kPreviousCom2Handler, [](pc::Registers&) {}, "previous IRQ 3");
        machine.setVector(0x0C, kPreviousCom1Handler);
        machine.setVector(0x0B, kPreviousCom2Handler);
        machine.out(0x21, 0xB8);  // IRQ 3, 4, 5 and 7 masked, as after boot
    }

    // Holds the five arguments after the call. For errorCounts, data is received bytes lost, port
    // is send bytes refused, speed is line status interrupts and parity is handshake faults. For
    // queue counts, data is bytes waiting to be read and port is bytes waiting to be sent.
    struct Result {
        int16_t status, data, port, speed, parity;
    };
    Result call(int16_t operation, int16_t data = 0, int16_t port = 1, int16_t speed = 1200,
                int16_t parity = 0) {
        // The arguments are this function's own copies, which the driver overwrites, so the
        // operation code comes back as the status.
        modem(operation, data, port, speed, parity);
        return {operation, data, port, speed, parity};
    }
    int16_t open(int16_t port = 1, int16_t speed = 1200, int16_t parity = 0) {
        return call(modem_op::kOpen, 0, port, speed, parity).status;
    }
    // The cast to unsigned stops sign extension: character 0xFF is passed as 255, not -1.
    int16_t send(char c) { return call(modem_op::kSend, static_cast<uint8_t>(c)).status; }
    int16_t close() { return call(modem_op::kClose).status; }
    Result errors() { return call(modem_op::kErrorCounts); }
    Result counts() { return call(modem_op::kQueueCounts); }

    // Lets machine time pass as a program waiting on the timer would.
    void runFor(Nanos duration) {
        // The deadline is fixed once, so a wait that ends early is simply followed by another and
        // the total does not drift.
        Nanos until = machine.now() + duration;
        while (machine.now() < until) machine.waitForEvent(pc::WaitReason::Time, until);
    }
    // Each character, then 10 ms.
    void sendSpaced(const std::string& text) {
        for (char c : text) {
            send(c);
            runFor(10 * kMillisecond);
        }
    }
    // Valid when the rig was built with this port, since the optional is dereferenced unchecked.
    pc::Uart8250& uart1() { return port1->uart(); }
    pc::Uart8250& uart2() { return port2->uart(); }

    // Declaration order matters from here on: services uses the machine, the ports use the lines,
    // and modem comes last. Destruction runs backwards, so the driver can close its port while the
    // UARTs and lines still exist.
    pc::PosixFileSystem files;
    pc::Dos dos{machine, files};
    DosServices services{machine, kTransferArea};
    pc::RecordingSerialLine line1{clock};
    pc::RecordingSerialLine line2{clock};
    std::optional<pc::ComPort> port1;
    std::optional<pc::ComPort> port2;
    ModemPort modem{services, kHandlerAt};
};

// Gives one value fewer than there are bytes. Starting at 1 makes an empty or single-byte record
// return an empty list.
std::vector<Nanos> gaps(const std::vector<pc::RecordingSerialLine::SentByte>& sent) {
    std::vector<Nanos> result;
    for (size_t i = 1; i < sent.size(); ++i) result.push_back(sent[i].at - sent[i - 1].at);
    return result;
}

// Port 2 uses IRQ 3, which is vector 0x0B and mask bit 0x08. The values 0, 1, 3 and 4 all lead to
// IRQ 4, vector 0x0C and mask bit 0x10.
TEST(ModemPort, PortNumberTwoOpensTheSecondPortAndEveryOtherTheFirst) {
    struct Case {
        int16_t port;
        uint8_t vector;
        uint8_t picBit;
        bool second;
    };
    for (Case c :
         {Case{0, 0x0C, 0x10, false}, Case{1, 0x0C, 0x10, false}, Case{3, 0x0C, 0x10, false},
          Case{4, 0x0C, 0x10, false}, Case{2, 0x0B, 0x08, true}}) {
        ModemRig rig;
        pc::RecordingSerialLine& line = c.second ? rig.line2 : rig.line1;
        pc::RecordingSerialLine& other = c.second ? rig.line1 : rig.line2;
        // Read before the open, which replaces this vector.
        pc::FarPtr previous = rig.machine.vector(c.vector);
        ASSERT_EQ(rig.open(c.port), modem_status::kDone) << c.port;
        EXPECT_EQ(rig.machine.vector(c.vector), kHandlerAt) << c.port;
        // A clear mask bit lets the interrupt through, so opening clears it and closing sets it
        // again.
        EXPECT_EQ(rig.machine.pic().mask() & c.picBit, 0) << c.port;
        EXPECT_TRUE(line.dtr() && line.rts()) << c.port;
        EXPECT_EQ(rig.send('X'), modem_status::kDone);
        EXPECT_EQ(line.sentText(), "X") << c.port;
        EXPECT_TRUE(other.sent().empty()) << c.port;
        // A bit left in service would hold back further interrupts of the same and lower priority.
        EXPECT_FALSE(rig.machine.pic().inService(c.second ? 3 : 4));  // EOI at once
        ASSERT_EQ(rig.close(), modem_status::kDone);
        EXPECT_EQ(rig.machine.vector(c.vector), previous) << c.port;
        EXPECT_EQ(rig.machine.pic().mask() & c.picBit, c.picBit) << c.port;
        EXPECT_FALSE(line.dtr() || line.rts()) << c.port;
        pc::Uart8250& uart = c.second ? rig.uart2() : rig.uart1();
        EXPECT_EQ(uart.modemControl(), 0x08);  // OUT2 stays on
        EXPECT_EQ(uart.interruptEnable(), 0);
    }
}

// The divisor is 115200 / speed, so 300 gives 384 and 9600 gives 12. Line control 0x03 is 8 data
// bits without parity. Codes 1, 2 and 3 select 7 data bits with odd, even and mark parity, and an
// unlisted code such as 9 falls back to 0x03.
TEST(ModemPort, SpeedAndParityCodeProgramDivisorAndLineControl) {
    struct Case {
        int16_t speed;
        int16_t parity;
        uint16_t divisor;
        uint8_t lineControl;
    };
    for (Case c : {Case{300, 0, 384, 0x03}, Case{1200, 0, 96, 0x03}, Case{2400, 0, 48, 0x03},
                   Case{9600, 0, 12, 0x03}, Case{1200, 1, 96, 0x0A}, Case{1200, 2, 96, 0x1A},
                   Case{1200, 3, 96, 0x2A}, Case{1200, 9, 96, 0x03},
                   // No usable divisor for 0 and 1: the port opens at 1200.
                   Case{0, 0, 96, 0x03}, Case{1, 0, 96, 0x03}, Case{2, 0, 57600, 0x03},
                   // 57600 as a 16-bit argument is negative; it is taken unsigned.
                   Case{static_cast<int16_t>(57600), 0, 2, 0x03}}) {
        ModemRig rig;
        ASSERT_EQ(rig.open(1, c.speed, c.parity), modem_status::kDone);
        EXPECT_EQ(rig.uart1().divisor(), c.divisor) << c.speed;
        EXPECT_EQ(rig.uart1().lineControl(), c.lineControl) << c.parity;
        // Receive and line status interrupts are on, while the transmitter interrupt stays off as
        // long as there is nothing to send.
        EXPECT_EQ(rig.uart1().interruptEnable(), 0x05);
        // DTR, RTS and OUT2 together. Closing drops the first two, which leaves 0x08.
        EXPECT_EQ(rig.uart1().modemControl(), 0x0B);
        rig.close();
    }
}

// No card claims these ranges, so the spy can take them and record even a single stray access.
// Vectors and interrupt mask must come through unchanged too.
TEST(ModemPort, WithoutSerialPortsInTheDataAreaNothingTouchesThePorts) {
    ModemRig rig(false, false);
    PortSpy spy;
    rig.machine.io().attach(0x3F8, 0x3FF, spy);
    rig.machine.io().attach(0x2F8, 0x2FF, spy);
    uint8_t mask = rig.machine.pic().mask();
    for (int16_t port : {1, 2}) {
        EXPECT_EQ(rig.open(port), modem_status::kNotOpen);
        EXPECT_EQ(rig.send('A'), modem_status::kNotOpen);
        EXPECT_EQ(rig.call(modem_op::kRead, 77).status, modem_status::kNotOpen);
        // A refused read leaves the caller's data value as it was, here 77.
        EXPECT_EQ(rig.call(modem_op::kRead, 77).data, 77);
        EXPECT_EQ(rig.close(), modem_status::kNotOpen);
    }
    EXPECT_TRUE(spy.accesses.empty());
    EXPECT_EQ(rig.machine.vector(0x0C), kPreviousCom1Handler);
    EXPECT_EQ(rig.machine.vector(0x0B), kPreviousCom2Handler);
    EXPECT_EQ(rig.machine.pic().mask(), mask);
}

// The words at 0040:0000 list the port base addresses. The driver looks for 0x3F8 in the first
// two, wherever it stands, so offset 2 is accepted and offset 4 is not.
TEST(ModemPort, OnlyTheFirstTwoDataAreaEntriesCount) {
    ModemRig rig(true, false);
    // COM1's card listed as the second port still opens; listed as COM3 it does not.
    rig.machine.poke16({0x40, 0x00}, 0);
    rig.machine.poke16({0x40, 0x02}, 0x3F8);
    EXPECT_EQ(rig.open(1), modem_status::kDone);
    rig.close();
    rig.machine.poke16({0x40, 0x02}, 0);
    rig.machine.poke16({0x40, 0x04}, 0x3F8);
    EXPECT_EQ(rig.open(1), modem_status::kNotOpen);
}

// A character of 10 bits takes 8.33 ms at 1200 baud, less than the 10 ms spacing. Each byte
// therefore finds the transmitter idle and starts at the moment it is sent.
TEST(ModemPort, BytesLeaveAsQueuedAtTwelveHundred) {
    ModemRig rig;
    rig.open(1, 1200);
    Nanos start = rig.machine.now();
    rig.sendSpaced("ATZ\r");
    ASSERT_EQ(rig.line1.sentText(), "ATZ\r");
    EXPECT_EQ(rig.line1.sent()[0].at, start);
    for (Nanos gap : gaps(rig.line1.sent())) EXPECT_EQ(gap, 10 * kMillisecond);
    EXPECT_EQ(rig.close(), modem_status::kDone);
    EXPECT_EQ(rig.line1.sentText(), "ATZ\r");  // nothing was left to lose
    for (const auto& s : rig.line1.sent()) EXPECT_TRUE(s.dtr);
}

// A character takes 33.3 ms at 300 baud, but the four sends and their pauses span 40 ms. At close
// T has been shifting since 33.3 ms, Z has moved up into the holding register and CR is still
// queued.
TEST(ModemPort, AtThreeHundredTheEndOfACommandIsLostAtClose) {
    ModemRig rig;
    rig.open(1, 300);
    rig.sendSpaced("ATZ\r");
    EXPECT_EQ(rig.counts().port, 1);  // CR still queued
    rig.close();
    // Z runs from 66.7 to 100 ms, so this wait covers it and would also reveal a CR that was sent
    // after all.
    rig.runFor(200 * kMillisecond);
    // A went at once, T waited in the holding register, Z was in it at close
    // and the UART finished it after DTR had dropped; CR never left the queue.
    EXPECT_EQ(rig.line1.sentText(), "ATZ");
    EXPECT_FALSE(rig.line1.sent()[2].dtr);
    std::vector<Nanos> expected = {33'333'333, 33'333'333};
    EXPECT_EQ(gaps(rig.line1.sent()), expected);
}

// With interrupts off the queue keeps all 128 bytes. The next two sends are refused, counted and
// not stored, so no '!' may appear on the line later.
TEST(ModemPort, TheHundredTwentyNinthByteIsDroppedWhenNothingDrains) {
    ModemRig rig;
    rig.open(1, 300);
    rig.machine.cli();  // the handler cannot run: nothing leaves the queue
    for (int i = 0; i < 128; ++i) ASSERT_EQ(rig.send(static_cast<char>('a' + i % 26)), 0) << i;
    EXPECT_EQ(rig.send('!'), modem_status::kTransmitFull);
    EXPECT_EQ(rig.send('!'), modem_status::kTransmitFull);
    EXPECT_EQ(rig.counts().port, 128);
    EXPECT_EQ(rig.errors().port, 2);
    rig.machine.sti();
    // 34 ms per byte is slightly more than the 33.3 ms a character needs, so the whole queue
    // drains.
    rig.runFor(128 * 34 * kMillisecond);
    std::string expected;
    for (int i = 0; i < 128; ++i) expected.push_back(static_cast<char>('a' + i % 26));
    EXPECT_EQ(rig.line1.sentText(), expected);
    // At open the error counters start again.
    rig.close();
    rig.open(1, 300);
    EXPECT_EQ(rig.errors().port, 0);
}

// 400 bytes go through a queue of 128 places, so its indices must wrap. Batches of 100 stay below
// the limit, and 120 ms exceeds the 104 ms that a batch needs at 9600 baud.
TEST(ModemPort, QueueIndicesWrapAroundInOrder) {
    ModemRig rig;
    rig.open(1, 9600);
    std::string text;
    for (int i = 0; i < 400; ++i) text.push_back(static_cast<char>(' ' + i % 90));
    for (size_t i = 0; i < text.size(); i += 100) {
        for (size_t j = i; j < i + 100; ++j) ASSERT_EQ(rig.send(text[j]), 0);
        rig.runFor(120 * kMillisecond);
    }
    EXPECT_EQ(rig.line1.sentText(), text);
}

// A missing signal delays a byte and adds a fault but does not stop it. Without DSR the CTS wait
// is skipped, so a byte counts one fault and not two: five characters give 5.
TEST(ModemPort, HandshakeWaitsBoundedAndCountsFaults) {
    struct Case {
        pc::ModemLines lines;
        int faultsPerByte;
    };
    for (Case c : {Case{{}, 1},                             // no DSR: the CTS wait is skipped
                   Case{{.dsr = true}, 1},                  // DSR, no CTS
                   Case{{.dsr = true, .cts = true}, 0}}) {  // both at once
        ModemRig rig;
        // The lines are set before the first send, so all five bytes meet the same signals.
        rig.line1.setLines(c.lines);
        rig.open(1, 2400);
        rig.sendSpaced("ATDT5");
        EXPECT_EQ(rig.line1.sentText(), "ATDT5");
        EXPECT_EQ(rig.errors().parity, 5 * c.faultsPerByte);
        rig.close();
    }
}

// Each status read of the handshake wait would be a system call on a host
// device; the UART asks its line at most once per sample period instead.
TEST(ModemPort, HandshakeWaitAsksTheLineAtMostOncePerSamplePeriod) {
    ModemRig rig;
    rig.open(1, 2400);
    int64_t readsBefore = rig.line1.modemStatusReads();
    pc::Nanos start = rig.machine.now();
    rig.sendSpaced("ATDT5551234\r");
    EXPECT_EQ(rig.errors().parity, 12);  // 12 bytes, each after 1000 reads without DSR
    // An interval of n full periods can hold n + 1 samples, one at each end, hence the extra read
    // allowed below.
    int64_t periods = (rig.machine.now() - start) / pc::Uart8250::kLineSamplePeriod;
    EXPECT_LE(rig.line1.modemStatusReads() - readsBefore, periods + 1);
    // A line that reports a change is read at once.
    rig.line1.setLines({.dsr = true, .cts = true});
    rig.send('X');
    rig.runFor(5 * kMillisecond);
    // Still 12: the new DSR and CTS are seen in time, so X adds no fault.
    EXPECT_EQ(rig.errors().parity, 12);
    rig.close();
}

// Each toggle returns the new state in data. The first gives 0, so the waits begin switched on.
// Opening and closing leave the switches alone, which is why the later CTS toggle gives 1.
TEST(ModemPort, HandshakeSwitchesToggleAndOutliveClose) {
    ModemRig rig;
    EXPECT_EQ(rig.call(modem_op::kToggleDsrWait).data, 0);
    EXPECT_EQ(rig.call(modem_op::kToggleCtsWait).data, 0);
    rig.open(1, 2400);
    rig.sendSpaced("AT");
    EXPECT_EQ(rig.errors().parity, 0);  // no waits, no faults with no modem attached
    rig.close();
    EXPECT_EQ(rig.call(modem_op::kToggleDsrWait).status, modem_status::kDone);
    EXPECT_EQ(rig.call(modem_op::kToggleCtsWait).data, 1);
    EXPECT_EQ(rig.call(modem_op::kToggleXonXoff).data, 0);
    EXPECT_EQ(rig.call(modem_op::kToggleXonXoff).data, 1);
}

// 0x13 is XOFF and 0x11 is XON. XON lifts the pause without sending by itself. C and D stay queued
// until E arrives, and then all three leave in order.
TEST(ModemPort, XoffFromTheLinePausesAndXonResumesWithTheNextByte) {
    ModemRig rig;
    rig.open(1, 2400);
    rig.sendSpaced("AB");
    rig.line1.receive("\x13");
    // A character takes about 4.2 ms at 2400 baud, so the XOFF has been handled before C is
    // queued.
    rig.runFor(10 * kMillisecond);
    rig.sendSpaced("CD");
    rig.runFor(100 * kMillisecond);
    EXPECT_EQ(rig.line1.sentText(), "AB");
    EXPECT_EQ(rig.counts().port, 2);
    rig.line1.receive("\x11");
    rig.runFor(10 * kMillisecond);
    EXPECT_EQ(rig.line1.sentText(), "AB");  // the transmitter starts again with the next byte
    rig.sendSpaced("E");
    rig.runFor(20 * kMillisecond);
    EXPECT_EQ(rig.line1.sentText(), "ABCDE");
    // XON and XOFF are received data as well.
    auto counts = rig.counts();
    EXPECT_EQ(counts.data, 2);
    EXPECT_EQ(counts.port, 0);
}

// The 65th waiting byte, just over half of the 128 places, triggers one XOFF. 53 reads leave 12
// bytes, which is not yet low enough, and the 54th leaves 11 and sends XON. The two limits lie far
// apart, so the signals do not alternate around a single count.
TEST(ModemPort, AFillingReceiveQueueSendsXoffAheadOfQueuedBytesAndXonWhenRead) {
    ModemRig rig;
    rig.open(1, 9600);
    rig.line1.receive(std::string(65, 'r'));
    rig.runFor(100 * kMillisecond);
    EXPECT_EQ(rig.counts().data, 65);
    EXPECT_EQ(rig.line1.sentText(), "\x13");
    // Reading down to fewer than 12 waiting bytes lets the modem go on.
    for (int i = 0; i < 53; ++i) {
        auto r = rig.call(modem_op::kRead);
        ASSERT_EQ(r.status, modem_status::kDone);
        ASSERT_EQ(r.data, 'r');
    }
    rig.runFor(5 * kMillisecond);
    EXPECT_EQ(rig.line1.sentText(), "\x13");
    rig.call(modem_op::kRead);
    rig.runFor(5 * kMillisecond);
    EXPECT_EQ(rig.line1.sentText(), "\x13\x11");
    EXPECT_EQ(rig.counts().data, 11);
}

// A character takes 8.33 ms. The 65th received byte lands at about 537 ms, while byte 64 is on the
// line from 533 to 542 ms. Bytes 0 to 65 can no longer be overtaken, so XOFF follows the first 66
// characters.
TEST(ModemPort, PriorityInsertPutsXoffInFrontOfWaitingBytes) {
    ModemRig rig;
    rig.open(1, 1200);
    std::string text;
    for (int i = 0; i < 100; ++i) text.push_back(static_cast<char>('0' + i % 10));
    for (char c : text) rig.send(c);  // one shifting, one held, 98 queued
    // The 65th received byte lands at 4 ms + 64 character times, while byte
    // 64 is on the line and byte 65 waits in the holding register.
    rig.line1.receiveAt(rig.machine.now() + 4 * kMillisecond, std::string(65, 'r'));
    // The 100 bytes and the XOFF need about 842 ms.
    rig.runFor(1000 * kMillisecond);
    EXPECT_EQ(rig.line1.sentText(), text.substr(0, 66) + "\x13" + text.substr(66));
}

// 130 bytes arrive for 128 places, so two are lost. The first read reports that loss but still
// delivers a byte, and the second read is back to normal.
TEST(ModemPort, ReceivedBytesBeyondTheQueueAreCountedAndReportedOnce) {
    ModemRig rig;
    rig.call(modem_op::kToggleXonXoff);  // off: nothing asks the modem to pause
    rig.open(1, 9600, 1);
    rig.line1.receive(std::string(130, '\xC1'));
    rig.runFor(200 * kMillisecond);
    EXPECT_EQ(rig.counts().data, 128);
    EXPECT_EQ(rig.errors().data, 2);
    auto first = rig.call(modem_op::kRead);
    EXPECT_EQ(first.status, modem_status::kReceivedLost);
    EXPECT_EQ(first.data, 0x41);  // 7-bit format: the UART gave 7 bits
    EXPECT_EQ(rig.call(modem_op::kRead).status, modem_status::kDone);
    // With the two reads above this makes 128, which empties the queue. The read after it must
    // leave data at 99.
    for (int i = 0; i < 126; ++i) rig.call(modem_op::kRead);
    auto empty = rig.call(modem_op::kRead, 99);
    EXPECT_EQ(empty.status, modem_status::kNothingReceived);
    EXPECT_EQ(empty.data, 99);
}

// The 8250 has one receive register. Unread, each new byte overwrites the one before, so a single
// byte survives. The overrun is a flag and not a count, so two lost bytes cause one line status
// interrupt.
TEST(ModemPort, OverrunsCountAsLineStatusInterrupts) {
    ModemRig rig;
    rig.open(1, 9600);
    rig.machine.cli();
    rig.line1.receive("abc");
    rig.runFor(5 * kMillisecond);  // three bytes land while the CPU keeps interrupts off
    rig.machine.sti();
    EXPECT_EQ(rig.errors().speed, 1);
    EXPECT_EQ(rig.counts().data, 1);
}

// 0 and 10 lie just outside the range, and -1 checks that negative codes are refused as well. The
// other four arguments must come back untouched.
TEST(ModemPort, OperationCodesOutsideOneToNineAreRefused) {
    ModemRig rig;
    for (int16_t code : {0, 10, -1}) {
        auto r = rig.call(code, 5, 6, 7, 8);
        EXPECT_EQ(r.status, modem_status::kBadOperation);
        EXPECT_EQ(r.data, 5);
        EXPECT_EQ(r.port, 6);
        EXPECT_EQ(r.speed, 7);
        EXPECT_EQ(r.parity, 8);
    }
    // Counts and counters work with the port closed.
    EXPECT_EQ(rig.counts().status, modem_status::kDone);
    EXPECT_EQ(rig.errors().status, modem_status::kDone);
}

// Opening port 2 first closes port 1 and restores its vector.
TEST(ModemPort, OpeningAnOpenPortKeepsTheVectorToRestore) {
    ModemRig rig;
    rig.open(1);
    rig.open(2);
    EXPECT_EQ(rig.machine.vector(0x0C), kPreviousCom1Handler);
    EXPECT_EQ(rig.machine.vector(0x0B), kHandlerAt);
    // Saving the vector again here without restoring it first would record the driver's own
    // handler as the previous one, and the close below would put that back.
    rig.open(2);
    rig.close();
    EXPECT_EQ(rig.machine.vector(0x0B), kPreviousCom2Handler);
    EXPECT_EQ(rig.close(), modem_status::kNotOpen);
}

// The second driver has its own handler address, so it does not clash with the rig's. Leaving the
// block must restore the vector, drop DTR and release that address.
TEST(ModemPort, ADriverThatGoesAwayClosesItsPort) {
    ModemRig rig;
    {
        ModemPort other{rig.services, {0x5000, 0x0020}};
        // Named variables are needed because the driver writes its results into them: op holds the
        // operation before the call and the status after it.
        int16_t op = modem_op::kOpen, data = 0, port = 1, speed = 1200, parity = 0;
        other(op, data, port, speed, parity);
        ASSERT_EQ(op, 0);
    }
    EXPECT_EQ(rig.machine.vector(0x0C), kPreviousCom1Handler);
    EXPECT_FALSE(rig.line1.dtr());
    EXPECT_FALSE(rig.machine.hasHandler({0x5000, 0x0020}));
}

}  // namespace
}  // namespace nuv
