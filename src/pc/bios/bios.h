#pragma once

#include <cstdint>

#include "pc/far_ptr.h"
#include "pc/machine.h"

namespace pc {

// The ROM BIOS: sets up the interrupt vector table and the data area at
// power-on and serves interrupts 08h (timer), 09h (keyboard), 10h (video),
// 16h (keyboard service) and 1Ch (user tick), with 13h, 14h and 17h present
// so that they can be hooked.
class Bios : public QuietTicks {
  public:
    static constexpr uint16_t kSegment = 0xF000;
    static constexpr FarPtr kTimerEntry{kSegment, 0xFEA5};
    static constexpr FarPtr kKeyboardEntry{kSegment, 0xE987};
    static constexpr FarPtr kVideoEntry{kSegment, 0xF065};
    static constexpr FarPtr kKeyboardServiceEntry{kSegment, 0xE82E};
    static constexpr FarPtr kDiskEntry{kSegment, 0xEC59};
    static constexpr FarPtr kSerialEntry{kSegment, 0xE739};
    static constexpr FarPtr kPrinterEntry{kSegment, 0xEFD2};
    static constexpr FarPtr kDummyEntry{kSegment, 0xFF53};  // a lone IRET

    explicit Bios(Machine& machine);
    ~Bios() override;
    Bios(const Bios&) = delete;
    Bios& operator=(const Bios&) = delete;

    // Puts a key word (scan code high, character low) into the keyboard buffer,
    // as service 16h/05h does; false when the buffer is full.
    bool pushKey(uint16_t word);

    // Ticks only count while what is on 08h forecasts them (this BIOS's
    // timer, or a hook that passes the tick on to it and forecasts its own
    // quiet ticks) and nothing but its IRET or a hook that forecasts its
    // quiet ticks is on 1Ch.
    uint64_t quietTicksAhead() const override;
    void applyTicks(uint64_t ticks) override;

  private:
    void initDataArea();
    void countTicks(uint64_t ticks);
    uint64_t timerQuietTicksAhead() const;
    void timerApplyTicks(uint64_t ticks);
    void timerInterrupt(Registers& regs);
    void keyboardInterrupt(Registers& regs);
    void videoService(Registers& regs);
    void keyboardService(Registers& regs);
    bool readKeyWord(bool extended, bool remove, uint16_t& word);
    // Brings the tick count up to the clock when it has fallen behind by
    // more than a second (a program that reloads timer channel 0 again and
    // again, as every 10 ms wait does, holds the ticks back).
    void catchUpWithClock();

    Machine& m_;
    Nanos countingSince_ = 0;    // when the tick count was taken from the clock
    uint64_t ticksCounted_ = 0;  // ticks counted since then
};

}  // namespace pc
