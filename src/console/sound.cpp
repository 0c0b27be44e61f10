#include "console/sound.h"

#include <cstdlib>

#include "pc/bios/bios_data_area.h"

namespace nuv {

namespace {
constexpr uint16_t kTimerChannel0 = 0x40;
constexpr uint16_t kTimerChannel2 = 0x42;
constexpr uint16_t kTimerCommand = 0x43;
constexpr uint16_t kSystemControl = 0x61;

constexpr uint8_t kChannel2SquareWave = 0xB6;  // channel 2, low then high byte, mode 3
constexpr uint8_t kChannel2OneShot = 0xB0;     // channel 2, low then high byte, mode 0
constexpr uint8_t kChannel0SquareWave = 0x36;  // channel 0, low then high byte, mode 3
constexpr uint8_t kLatchChannel2 = 0x80;

constexpr uint8_t kTimer2Gate = 0x01;
constexpr uint8_t kSpeakerData = 0x02;

// The timer's input clock as these routines reckon it (the true rate is 1,193,180 Hz).
constexpr uint32_t kTimerInputHz = 1190000;
constexpr uint16_t kLowestTone = 37;  // lower ones need a divisor above 16 bits
constexpr uint16_t kLongestMicroWait = 27500;

constexpr pc::FarPtr kTickCountLow{pc::bda::kSegment, pc::bda::kTickCount};
}  // namespace

void Sound(pc::Machine& machine, uint16_t frequency, int16_t duration) {
    machine.out(kTimerCommand, kChannel2SquareWave);
    if (frequency < kLowestTone) return;
    uint16_t divisor = static_cast<uint16_t>(kTimerInputHz / frequency);
    machine.out(kTimerChannel2, static_cast<uint8_t>(divisor));
    machine.out(kTimerChannel2, static_cast<uint8_t>(divisor >> 8));
    machine.out(kSystemControl, machine.in(kSystemControl) | kTimer2Gate | kSpeakerData);
    WaitTicks(machine, duration);
    machine.out(kSystemControl,
                machine.in(kSystemControl) & static_cast<uint8_t>(~(kTimer2Gate | kSpeakerData)));
}

void WaitTicks(pc::Machine& machine, int16_t count) {
    int n = std::abs(static_cast<int>(count));
    for (int i = 0; i < n; ++i) {
        uint8_t start = machine.peek8(kTickCountLow);
        while (machine.peek8(kTickCountLow) == start) {
        }
    }
}

void WaitMicroseconds(pc::Machine& machine, uint16_t us) {
    if (us > kLongestMicroWait) return;
    uint16_t count = static_cast<uint16_t>(static_cast<uint32_t>(us) * 25 / 21);

    machine.out(kSystemControl, machine.in(kSystemControl) & static_cast<uint8_t>(~kTimer2Gate));

    bool interruptsWereOn = machine.interruptsEnabled();
    machine.cli();
    machine.out(kTimerCommand, kChannel2OneShot);
    machine.out(kTimerChannel2, static_cast<uint8_t>(count));
    machine.out(kTimerChannel2, static_cast<uint8_t>(count >> 8));
    // Some programs speed up the system tick; put it back to 18.2 Hz.
    machine.out(kTimerCommand, kChannel0SquareWave);
    machine.out(kTimerChannel0, 0);
    machine.out(kTimerChannel0, 0);
    if (interruptsWereOn) machine.sti();

    machine.out(kSystemControl, machine.in(kSystemControl) | kTimer2Gate);

    // The count runs down from below 8000h; bit 15 appears when it wraps past zero.
    for (;;) {
        machine.out(kTimerCommand, kLatchChannel2);
        uint8_t low = machine.in(kTimerChannel2);
        uint8_t high = machine.in(kTimerChannel2);
        if ((static_cast<uint16_t>(low | (high << 8)) & 0x8000) != 0) break;
    }
}

}  // namespace nuv
