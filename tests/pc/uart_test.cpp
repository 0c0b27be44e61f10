/*
 * Drives an emulated 8250 UART through its I/O ports, as a program would, and checks what reaches
 * a recording serial line, the status registers and the interrupt controller. Time is virtual: a
 * test writes registers or feeds the line, moves the clock with runUntil(), and then looks at the
 * result, so character times can be checked to the nanosecond. Many registers change when they are
 * read, so the order of the reads in a test is part of what it checks. The ComPort test covers the
 * port's entries in the BIOS data area.
 */
#include "pc/uart.h"

#include <gtest/gtest.h>

#include <memory>

#include "pc/bios/bios.h"
#include "pc/bios/bios_data_area.h"
#include "pc/com_port.h"
#include "pc/machine.h"
#include "support/bios_machine.h"
#include "virtual/captured_output.h"
#include "virtual/recording_serial_line.h"

namespace pc {
namespace {

using U = Uart8250;
constexpr uint16_t kBase = ComPort::kCom1Base;

// The order of the members matters: com1 is built on line, so line is declared first and is
// destroyed last. Both use the clock or machine of the base class, which exists before either.
struct UartRig : nuvtest::BiosMachine {
    RecordingSerialLine line{clock};
    ComPort com1{machine, 1, line};

    UartRig() { events.addInput(&line); }
    uint8_t in(uint16_t reg) { return machine.io().read(kBase + reg); }
    void out(uint16_t reg, uint8_t value) { machine.io().write(kBase + reg, value); }
    // With the latch open, the data and interrupt enable addresses take the low and high byte of
    // the divisor: 384 is 0x180, so 0x80 and then 0x01. The last write closes the latch and sets
    // the format; its default 0x03 means 8 data bits, no parity and 1 stop bit.
    void setDivisor(uint16_t divisor, uint8_t lineControl = 0x03) {
        out(U::kLineControl, U::kLcrDivisorLatch);
        out(U::kData, static_cast<uint8_t>(divisor));
        out(U::kInterruptEnable, static_cast<uint8_t>(divisor >> 8));
        out(U::kLineControl, lineControl);
    }
    // The clock moves first, so that service() finds everything due up to and including t.
    void runUntil(Nanos t) {
        clock.advanceTo(t);
        machine.service();
    }
};

TEST(Uart, DivisorAndFormatReachTheLineWhenTheLatchCloses) {
    UartRig rig;
    rig.line.clearRecord();
    rig.setDivisor(96);
    ASSERT_EQ(rig.line.formats().size(), 1u);
    // The rate is 115200 divided by the divisor: 115200 / 96 = 1200.
    EXPECT_DOUBLE_EQ(rig.line.formats()[0].bitsPerSecond, 1200);
    EXPECT_EQ(rig.line.formats()[0].dataBits, 8);
    EXPECT_EQ(rig.line.formats()[0].parity, Parity::None);
    EXPECT_EQ(rig.line.formats()[0].stopBits, 1);
    EXPECT_EQ(rig.com1.uart().divisor(), 96);
    // The latch reads back the divisor; closed, the same addresses are data and IER.
    rig.out(U::kLineControl, U::kLcrDivisorLatch | 0x03);
    EXPECT_EQ(rig.in(U::kData), 96);
    EXPECT_EQ(rig.in(U::kInterruptEnable), 0);
    rig.out(U::kLineControl, 0x03);
    EXPECT_EQ(rig.line.formats().size(), 1u);  // nothing changed, nothing told

    struct Case {
        uint8_t lineControl;
        int dataBits;
        Parity parity;
        int stopBits;
    };
    // Bits 0-1 choose the data bits (2 is seven, 3 is eight), bit 2 the second stop bit, bit 3
    // turns parity on and bits 4-5 choose its kind. So 0x1A is seven bits with even parity, and
    // setting bit 5 as well gives 0x3A, space parity.
    for (Case c : {Case{0x0A, 7, Parity::Odd, 1}, Case{0x1A, 7, Parity::Even, 1},
                   Case{0x2A, 7, Parity::Mark, 1}, Case{0x3A, 7, Parity::Space, 1},
                   Case{0x07, 8, Parity::None, 2}}) {
        rig.out(U::kLineControl, c.lineControl);
        const auto& f = rig.line.formats().back();
        EXPECT_EQ(f.dataBits, c.dataBits) << int(c.lineControl);
        EXPECT_EQ(f.parity, c.parity) << int(c.lineControl);
        EXPECT_EQ(f.stopBits, c.stopBits) << int(c.lineControl);
    }
}

TEST(Uart, CharacterTimeIsTenBitsAtTheDivisorRate) {
    UartRig rig;
    struct Case {
        uint16_t divisor;
        uint8_t lineControl;
        Nanos expected;
    };
    // The time is bits * divisor / 115200 seconds, cut to whole nanoseconds: 10 * 48 / 115200
    // gives 4'166'666, not 667. The last case has two stop bits, so eleven bits: 11 * 96 / 115200
    // s is 9'166'666 ns.
    for (Case c : {Case{384, 0x03, 33'333'333}, Case{96, 0x03, 8'333'333},
                   Case{48, 0x03, 4'166'666}, Case{12, 0x03, 1'041'666},
                   Case{96, 0x1A, 8'333'333},  // 7 data bits + parity: ten bits as well
                   Case{96, 0x07, 9'166'666}}) {
        rig.setDivisor(c.divisor, c.lineControl);
        EXPECT_EQ(rig.com1.uart().characterTime(), c.expected) << c.divisor;
    }
}

TEST(Uart, TransmitterPacesBytesAtTheLineRate) {
    UartRig rig;
    rig.setDivisor(384);  // 300 bit/s: 33.3 ms a byte
    Nanos t0 = rig.clock.now();
    rig.out(U::kData, 'A');
    // The shift register takes it at once, so the holding register is free again.
    EXPECT_EQ(rig.in(U::kLineStatus) & (U::kLsrHoldingEmpty | U::kLsrTransmitterEmpty),
              U::kLsrHoldingEmpty);
    rig.out(U::kData, 'B');
    EXPECT_EQ(rig.in(U::kLineStatus)&U::kLsrHoldingEmpty, 0);
    rig.out(U::kData, 'C');  // overwrites B, as on the chip
    // One nanosecond before 'A' is finished. The line records a byte when its character starts, so
    // 'A' is there already and 'C' is not.
    rig.runUntil(t0 + 33'333'332);
    EXPECT_EQ(rig.line.sentText(), "A");
    rig.runUntil(t0 + 33'333'333);
    EXPECT_EQ(rig.line.sentText(), "AC");
    EXPECT_EQ(rig.line.sent()[1].at, t0 + 33'333'333);
    EXPECT_EQ(rig.in(U::kLineStatus)&U::kLsrTransmitterEmpty, 0);
    // Two characters went out, 'A' and 'C', so the shift register is empty after twice the
    // character time.
    rig.runUntil(t0 + 2 * 33'333'333);
    EXPECT_EQ(rig.in(U::kLineStatus)&U::kLsrTransmitterEmpty, U::kLsrTransmitterEmpty);
    // With both registers empty and nothing arriving, the UART has no further event to wait for.
    EXPECT_EQ(rig.com1.uart().nextEventTime(), kNever);
}

TEST(Uart, SevenBitFormatsSendSevenBits) {
    UartRig rig;
    rig.setDivisor(12, 0x1A);
    rig.out(U::kData, 0xC1);
    // The eighth bit is dropped in both directions: 0xC1 & 0x7F is 0x41, and 0xE2 & 0x7F is 0x62
    // below.
    EXPECT_EQ(rig.line.sent().back().byte, 0x41);
    rig.line.receive("\xE2");
    rig.machine.service();
    EXPECT_EQ(rig.in(U::kData), 0x62);
}

TEST(Uart, InterruptIdentificationFollowsPriorities) {
    UartRig rig;
    rig.setDivisor(12);
    rig.line.receive("xy");  // the second lands over the first: overrun
    // Two character times let both bytes arrive with no read between them.
    rig.runUntil(rig.clock.now() + 2 * rig.com1.uart().characterTime());
    rig.line.setLines({.dsr = true});
    // All four causes are waiting before any is enabled, so the identification register has to
    // rank them. Each is then cleared in its own way, which uncovers the next: reading line
    // status, reading the data, reading the identification, reading modem status.
    rig.out(U::kInterruptEnable, 0x0F);
    EXPECT_EQ(rig.in(U::kInterruptId), U::kIirLineStatus);
    EXPECT_EQ(rig.in(U::kLineStatus)&U::kLsrOverrun, U::kLsrOverrun);
    EXPECT_EQ(rig.in(U::kLineStatus)&U::kLsrOverrun, 0);  // cleared by the read
    EXPECT_EQ(rig.in(U::kInterruptId), U::kIirReceivedData);
    EXPECT_EQ(rig.in(U::kData), 'y');
    EXPECT_EQ(rig.in(U::kInterruptId), U::kIirTransmitterEmpty);
    // Reading the identification cleared the transmitter interrupt.
    EXPECT_EQ(rig.in(U::kInterruptId), U::kIirModemStatus);
    EXPECT_EQ(rig.in(U::kModemStatus), U::kMsrDeltaDsr | U::kMsrDsr);
    EXPECT_EQ(rig.in(U::kInterruptId), U::kIirNoInterrupt);
    // The read before cleared the change bit; the level of DSR stays.
    EXPECT_EQ(rig.in(U::kModemStatus), U::kMsrDsr);
}

TEST(Uart, TransmitterInterruptComesWhenTheHoldingRegisterEmpties) {
    UartRig rig;
    rig.setDivisor(96);
    rig.out(U::kInterruptEnable, U::kIerTransmitterEmpty);
    EXPECT_EQ(rig.in(U::kInterruptId), U::kIirTransmitterEmpty);  // enabled while empty
    rig.out(U::kData, '1');
    EXPECT_EQ(rig.in(U::kInterruptId), U::kIirTransmitterEmpty);  // moved on to the shifter
    rig.out(U::kData, '2');
    // '1' still occupies the shift register, so '2' has to stay in the holding register until that
    // character ends.
    EXPECT_EQ(rig.in(U::kInterruptId), U::kIirNoInterrupt);
    rig.runUntil(rig.clock.now() + rig.com1.uart().characterTime());
    EXPECT_EQ(rig.in(U::kInterruptId), U::kIirTransmitterEmpty);
    // Enabling again while already enabled gives no new interrupt.
    rig.out(U::kInterruptEnable, U::kIerTransmitterEmpty);
    EXPECT_EQ(rig.in(U::kInterruptId), U::kIirNoInterrupt);
    // Turning the enable bit off first makes the next write a fresh enable, which raises the
    // interrupt again while the holding register is empty.
    rig.out(U::kInterruptEnable, 0);
    rig.out(U::kInterruptEnable, U::kIerTransmitterEmpty);
    EXPECT_EQ(rig.in(U::kInterruptId), U::kIirTransmitterEmpty);
}

TEST(Uart, Out2GatesTheIrqLine) {
    UartRig rig;
    Machine& m = rig.machine;
    int interrupts = 0;
    // The handler must do both: the data read takes the UART's request away, and the specific end
    // of interrupt lets the controller deliver IRQ 4 again.
    m.bindHandler({0x3000, 0}, [&](Registers&) {
        ++interrupts;
        rig.in(U::kData);
        m.out(Pic::kCommandPort, Pic::kSpecificEoi | 4);
    });
    // The BIOS maps IRQ 0-7 to vectors 08h-0Fh, so IRQ 4 arrives at 0Ch.
    m.setVector(0x0C, {0x3000, 0});
    rig.out(U::kInterruptEnable, U::kIerReceivedData);
    rig.line.receive("a");
    m.service();
    EXPECT_EQ(interrupts, 0);  // OUT2 off: the card does not drive IRQ 4
    EXPECT_FALSE(m.pic().requested(4));
    // The byte is still unread, so its request gets through as soon as OUT2 opens the gate.
    rig.out(U::kModemControl, U::kMcrOut2);
    m.service();
    EXPECT_EQ(interrupts, 1);
    rig.line.receive("b");
    m.service();
    EXPECT_EQ(interrupts, 1);  // the receiver is still busy with its character time
    rig.runUntil(rig.clock.now() + rig.com1.uart().characterTime());
    EXPECT_EQ(interrupts, 2);
    // A request that goes away before the CPU takes it leaves nothing pending.
    m.cli();
    rig.line.receive("c");
    rig.runUntil(rig.clock.now() + rig.com1.uart().characterTime());
    EXPECT_TRUE(m.pic().requested(4));
    rig.in(U::kData);
    EXPECT_FALSE(m.pic().requested(4));
    m.sti();
    EXPECT_EQ(interrupts, 2);
}

TEST(Uart, ModemControlDrivesTheLineAndStatusLinesReportChanges) {
    UartRig rig;
    EXPECT_FALSE(rig.line.dtr());
    rig.out(U::kModemControl, U::kMcrDtr | U::kMcrRts | U::kMcrOut2);
    EXPECT_TRUE(rig.line.dtr());
    EXPECT_TRUE(rig.line.rts());
    size_t changes = rig.line.controls().size();
    rig.out(U::kModemControl, U::kMcrDtr | U::kMcrRts | U::kMcrOut2);
    EXPECT_EQ(rig.line.controls().size(), changes);  // the line hears of changes only
    rig.out(U::kModemControl, U::kMcrOut2);
    EXPECT_FALSE(rig.line.dtr());
    EXPECT_FALSE(rig.line.rts());

    // Clears change bits left from before, so the next read shows only what setLines does.
    rig.in(U::kModemStatus);
    rig.line.setLines({.dsr = true, .cts = true, .dcd = true, .ri = true});
    // RI has only a trailing edge bit, so its rise shows in the level and leaves that bit clear;
    // the other three lines set both level and change.
    EXPECT_EQ(rig.in(U::kModemStatus), 0xFF & ~U::kMsrTrailingRi);
    rig.line.setLines({.dsr = true, .cts = true, .dcd = true, .ri = false});
    EXPECT_EQ(rig.in(U::kModemStatus), U::kMsrTrailingRi | U::kMsrDsr | U::kMsrCts | U::kMsrDcd);
    // Lines that change and change back between two reads still leave their delta.
    rig.line.setLines({.dsr = false, .cts = true, .dcd = true});
    rig.line.setLines({.dsr = true, .cts = true, .dcd = true});
    EXPECT_EQ(rig.in(U::kModemStatus), U::kMsrDeltaDsr | U::kMsrDsr | U::kMsrCts | U::kMsrDcd);
}

TEST(Uart, ScriptedLineChangesInterruptAtTheirTime) {
    UartRig rig;
    Machine& m = rig.machine;
    std::vector<Nanos> at;
    m.bindHandler({0x3000, 0}, [&](Registers&) {
        at.push_back(m.now());
        // Reading modem status takes the cause away; the test expects exactly one interrupt.
        rig.in(U::kModemStatus);
        m.out(Pic::kCommandPort, Pic::kSpecificEoi | 4);
    });
    m.setVector(0x0C, {0x3000, 0});
    rig.out(U::kInterruptEnable, U::kIerModemStatus);
    rig.out(U::kModemControl, U::kMcrOut2);
    rig.line.setLinesAt(5 * kMillisecond, {.dcd = true});
    // The limit lies well past the change at 5 ms, so the recorded time shows that the interrupt
    // came with the change and not at the end of the wait.
    m.waitForEvent(WaitReason::Time, 20 * kMillisecond);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(at[0], 5 * kMillisecond);
}

TEST(Uart, LoopbackTurnsTheTransmitterBackAndHoldsTheLineOff) {
    UartRig rig;
    rig.setDivisor(12);
    // In loopback the outputs feed the modem status inputs: DTR shows as DSR, OUT1 as RI and OUT2
    // as DCD. RTS is left off, so CTS stays clear in the check below.
    rig.out(U::kModemControl, U::kMcrLoopback | U::kMcrDtr | U::kMcrOut1 | U::kMcrOut2);
    EXPECT_FALSE(rig.line.dtr());
    EXPECT_EQ(rig.in(U::kModemStatus)&0xF0, U::kMsrDsr | U::kMsrRi | U::kMsrDcd);
    rig.line.clearRecord();
    rig.out(U::kData, 0x5A);
    // The byte needs its full character time to come back, just as on a real line.
    rig.runUntil(rig.clock.now() + rig.com1.uart().characterTime());
    EXPECT_EQ(rig.in(U::kLineStatus)&U::kLsrDataReady, U::kLsrDataReady);
    EXPECT_EQ(rig.in(U::kData), 0x5A);
    EXPECT_TRUE(rig.line.sent().empty());
    rig.out(U::kScratch, 0xA5);
    EXPECT_EQ(rig.in(U::kScratch), 0xA5);
}

TEST(ComPort, ListsItselfInTheDataAreaAndLeavesWhenRemoved) {
    UartRig rig;
    Memory& mem = rig.machine.memory();
    // The table holds one 16-bit base address per port, so COM2 is two bytes further on; 0 means
    // no port.
    EXPECT_EQ(mem.read16(bda::linear(bda::kSerialPorts)), 0x3F8);
    EXPECT_EQ(mem.read16(bda::linear(bda::kSerialPorts + 2)), 0);
    // Bits 9-11 of the equipment word count the serial ports.
    EXPECT_EQ((mem.read16(bda::linear(bda::kEquipment)) >> 9) & 7, 1);
    {
        // The inner scope ends com2 before the checks after it, which expect its table entry, its
        // port addresses and its place in the count to be gone.
        RecordingSerialLine line2{rig.clock};
        ComPort com2{rig.machine, 2, line2};
        EXPECT_EQ(mem.read16(bda::linear(bda::kSerialPorts + 2)), 0x2F8);
        EXPECT_EQ((mem.read16(bda::linear(bda::kEquipment)) >> 9) & 7, 2);
        // The last of COM2's eight addresses, 0x2F8 + 7.
        EXPECT_TRUE(rig.machine.io().claimed(0x2FF));
        EXPECT_EQ(com2.irq(), 3);
    }
    EXPECT_EQ(mem.read16(bda::linear(bda::kSerialPorts + 2)), 0);
    EXPECT_FALSE(rig.machine.io().claimed(0x2F8));
    // An address no device claims reads as all ones.
    EXPECT_EQ(rig.machine.io().read(0x2FD), 0xFF);
    EXPECT_EQ((mem.read16(bda::linear(bda::kEquipment)) >> 9) & 7, 1);
}

// The host device behind a UART is held only while a program uses it:
// from its first programming until interrupts and control lines are off
// again and the transmitter is empty.
TEST(Uart, IsInUseFromItsFirstProgrammingUntilTheProgramLetsGo) {
    UartRig rig;
    rig.in(U::kModemStatus);
    rig.in(U::kLineStatus);
    EXPECT_TRUE(rig.line.uses().empty());  // reading touches nothing
    rig.out(U::kModemControl, 0);          // how a driver's open starts
    EXPECT_TRUE(rig.line.inUse());
    rig.setDivisor(384);  // 300 bit/s: 33 ms a byte
    rig.out(U::kInterruptEnable, 0x05);
    rig.out(U::kModemControl, U::kMcrDtr | U::kMcrRts | U::kMcrOut2);
    rig.out(U::kData, 'A');
    rig.out(U::kData, 'T');
    // DTR and RTS drop while OUT2 stays set, so OUT2 alone must not keep the line in use.
    rig.out(U::kModemControl, U::kMcrOut2);  // a driver's close
    rig.out(U::kInterruptEnable, 0);
    EXPECT_TRUE(rig.line.inUse());  // 'A' on the line, 'T' waiting
    // 'A' ends at 33.3 ms and 'T' at 66.7 ms, so the line is still held at 40 ms and free at 80
    // ms.
    rig.runUntil(rig.machine.now() + 40 * kMillisecond);
    EXPECT_TRUE(rig.line.inUse());
    rig.runUntil(rig.machine.now() + 40 * kMillisecond);
    EXPECT_FALSE(rig.line.inUse());
    EXPECT_EQ(rig.line.sentText(), "AT");
    // One entry for taking the line and one for letting it go; the writes in between add none.
    ASSERT_EQ(rig.line.uses().size(), 2u);
    rig.out(U::kModemControl, 0);  // the next open
    EXPECT_TRUE(rig.line.inUse());
}

TEST(Uart, FinishingSendsTheHeldByteAndLetsAClosedPortGo) {
    UartRig rig;
    rig.setDivisor(384);
    rig.out(U::kInterruptEnable, 0x05);
    rig.out(U::kModemControl, U::kMcrDtr | U::kMcrRts | U::kMcrOut2);
    rig.out(U::kData, 'A');
    rig.out(U::kData, 'T');
    rig.out(U::kModemControl, U::kMcrOut2);
    rig.out(U::kInterruptEnable, 0);
    // The test does not move the clock here, so this call alone has to get 'T' out of the holding
    // register and then release the line.
    rig.com1.uart().finishTransmitting();
    EXPECT_EQ(rig.line.sentText(), "AT");
    EXPECT_FALSE(rig.line.inUse());
}

}  // namespace
}  // namespace pc
