/*
 * Keeps a running time of day on the screen, driven by the timer tick. SetClock places the clock,
 * reads the time from DOS once and hooks the user tick vector; from then on ClockTick counts
 * ticks, and on each step advances the time, formats it and writes it straight to video memory.
 * All of them share the ClockState in the dialer's window. The tick hook refers to that state and
 * to the dialer, so the clock has to be stopped before either goes away.
 */
#include "dialer/clock.h"

#include "dialer/dialer.h"
#include "pc/bios/bios_data_area.h"

namespace nuv {
namespace {

constexpr uint16_t kMonochromeCrtc = 0x3B4;
constexpr uint16_t kColorStatusPort = 0x3DA;
constexpr uint8_t kHorizontalRetrace = 0x01;

namespace kind {
constexpr uint8_t kUnknown = 0;
constexpr uint8_t kMonochrome = 1;
constexpr uint8_t kColorWithRetraceWait = 2;
constexpr uint8_t kColor = 3;
}  // namespace kind

// Finds the text segment and whether writes must wait for retrace. SetClock calls this only while
// the kind is unknown, so the result is kept for later starts.
void FindDisplayKind(pc::Machine& machine, ClockState& clock) {
    uint16_t crtc = machine.peek16({pc::bda::kSegment, pc::bda::kCrtcPort});
    if (crtc == kMonochromeCrtc) {
        clock.displayKind = kind::kMonochrome;
        clock.textSegment = 0xB000;
        return;
    }
    clock.textSegment = 0xB800;
    // The EGA information service answers by changing BL.
    pc::Registers regs;
    regs.setAh(0x12);
    regs.setBl(0x10);
    machine.interrupt(0x10, regs);
    // BL still at 10h means that no EGA or later BIOS answered. The card is then taken for a CGA,
    // where writing to text memory outside retrace can show as snow.
    clock.displayKind = regs.bl() != 0x10 ? kind::kColor : kind::kColorWithRetraceWait;
}

// Takes values from 0 to 99 and keeps the leading zero: 7 gives "07".
void TwoDigits(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
}

// Lets a retrace already under way end and then waits for the next to begin, so that the write
// gets a whole retrace and not the tail of one.
void WaitForRetrace(pc::Machine& machine) {
    while (machine.in(kColorStatusPort)&kHorizontalRetrace) {
    }
    while (!(machine.in(kColorStatusPort)&kHorizontalRetrace)) {
    }
}

void WriteClockCells(pc::Machine& machine, const ClockState& clock) {
    for (int i = 0; i < static_cast<int>(clock.text.size()); ++i) {
        if (clock.displayKind == kind::kColorWithRetraceWait) WaitForRetrace(machine);
        // The character is the low byte and the attribute the high one: '1' (31h) with attribute
        // 1Fh gives 1F31h. The inner cast keeps characters above 7Fh from sign-extending over the
        // attribute.
        uint16_t cell =
            static_cast<uint16_t>(static_cast<uint8_t>(clock.text[i]) | (clock.attribute << 8));
        machine.poke16({clock.textSegment, static_cast<uint16_t>(clock.screenOffset + 2 * i)},
                       cell);
    }
}

// Carries into minutes and hours and wraps at midnight: 23:59:59 becomes 00:00:00.
void AddOneSecond(ClockState& clock) {
    if (++clock.seconds < 60) return;
    clock.seconds = 0;
    if (++clock.minutes < 60) return;
    clock.minutes = 0;
    if (++clock.hours < 24) return;
    clock.hours = 0;
}

// The ticks before the next step only count down; the machine may take them
// all at once instead of one by one.
pc::TickForecast ClockForecast(ClockState& clock) {
    return {
        .quietTicksAhead = [&clock]() -> uint64_t {
            // The tick that brings the countdown to 0 has work to do and is not quiet: a countdown
            // of 18 allows 17 ticks to be skipped, leaving 1 for ClockTick to finish.
            return clock.countdown > 0 ? clock.countdown - 1u : 0u;
        },
        .applyTicks =
            [&clock](uint64_t ticks) {
                clock.countdown = static_cast<uint8_t>(clock.countdown - ticks);
            },
    };
}

}  // namespace

void FormatClockText(ClockState& clock) {
    // Hours 0 and 12 both show as 12, with "am" and "pm"; 13 shows as 01 pm.
    int hour12 = clock.hours % 12;
    if (hour12 == 0) hour12 = 12;
    char* text = clock.text.data();
    TwoDigits(text, hour12);
    text[2] = ':';
    TwoDigits(text + 3, clock.minutes);
    text[5] = ':';
    TwoDigits(text + 6, clock.seconds);
    text[8] = ' ';
    text[9] = clock.hours >= 12 ? 'p' : 'a';
    text[10] = 'm';
}

void ClockTick(Dialer& dialer) {
    ClockState& clock = dialer.window.clock;
    if (--clock.countdown != 0) return;
    AddOneSecond(clock);
    FormatClockText(clock);
    WriteClockCells(dialer.dos.machine(), clock);
    clock.countdown = kClockTicksPerStep;
}

void SetClock(Dialer& dialer, int row, int column, int attribute, int switchValue) {
    ClockState& clock = dialer.window.clock;
    pc::Machine& machine = dialer.dos.machine();
    pc::FarPtr handler{dialer.window.codeSegment, kClockTickHandlerOffset};
    if (switchValue == 1) {
        // Rows and columns count from 1, and a row is 80 cells of two bytes: row 1, column 70
        // gives offset 138.
        clock.screenOffset = static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2);
        clock.attribute = static_cast<uint8_t>(attribute);
        if (clock.displayKind == kind::kUnknown) FindDisplayKind(machine, clock);
        DosTime now = dialer.dos.time();
        clock.hours = static_cast<uint8_t>(now.hour);
        clock.minutes = static_cast<uint8_t>(now.minute);
        clock.seconds = static_cast<uint8_t>(now.second);
        // Shown at once as DOS gives it; the first step follows 18 ticks later.
        FormatClockText(clock);
        WriteClockCells(machine, clock);
        // Set before the hook goes in, so the first tick already finds a full countdown.
        clock.countdown = kClockTicksPerStep;
        // A clock that is already running only gets its new place, colour and time. Hooking again
        // would save its own handler as the previous vector, and stopping could then no longer
        // give back the real one.
        if (!clock.installed) {
            machine.bindTickHook(
                handler, [&dialer](pc::Registers&) { ClockTick(dialer); }, ClockForecast(clock),
                "title-bar clock");
            clock.previousVector = dialer.dos.getVector(kUserTickVector);
            dialer.dos.setVector(kUserTickVector, handler);
            clock.installed = true;
        }
    } else if (switchValue == 0) {
        if (clock.installed) {
            // The vector is given back before the handler is unbound, so it never points at a
            // handler that is gone.
            dialer.dos.setVector(kUserTickVector, clock.previousVector);
            machine.unbindHandler(handler);
            clock.installed = false;
        }
    }
}

}  // namespace nuv
