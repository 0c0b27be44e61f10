#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>

#include "pc/clock.h"
#include "pc/io_bus.h"
#include "pc/timed_device.h"

namespace pc {

// The keyboard controller as the CPU sees it: port 60h holds the last scan
// code (set 1: make codes, break codes with bit 7, E0h prefix) and IRQ 1
// announces each one. The host side queues scan codes from the terminal, a
// key stroke's codes at a time; the next one is put in the output buffer
// only after the current one was read, so a handler that reads port 60h
// twice, or a hook that reads it before chaining, sees the same byte. The
// codes of one stroke follow each other as soon as the interrupt of the
// last one has ended; the next stroke comes a short hold time later (as
// from a keyboard, so that type-ahead does not overrun the BIOS's buffer).
class KeyboardController : public IoHandler, public TimedDevice {
  public:
    static constexpr uint16_t kDataPort = 0x60;
    static constexpr uint16_t kStatusPort = 0x64;
    static constexpr uint8_t kOutputFull = 0x01;
    // Between key strokes, and between codes whose interrupt is not ended.
    static constexpr Nanos kHoldTime = 200'000;

    explicit KeyboardController(const Clock& clock) : clock_(clock) {}
    void setIrq(std::function<void()> raiseIrq1) { raiseIrq1_ = std::move(raiseIrq1); }
    // The CPU took the interrupt for the code in the output buffer: the next
    // code waits for its end, however long the handler and the hooks before
    // it take, so that every reader in the chain sees this one.
    void interruptTaken() { handling_ = true; }
    // The interrupt for the code in the output buffer has ended.
    void interruptEnded() {
        interruptPending_ = false;
        handling_ = false;
    }

    // Host side: queue a key stroke's scan codes as a keyboard would send them.
    void enqueue(std::span<const uint8_t> scanCodes);
    size_t queued() const { return queue_.size(); }
    bool idle() const { return queue_.empty() && !full_; }

    uint8_t readPort(uint16_t port) override;
    void writePort(uint16_t port, uint8_t value) override;

    void advanceTo(Nanos now) override;
    Nanos nextEventTime() const override;

  private:
    const Clock& clock_;
    std::function<void()> raiseIrq1_;
    struct Queued {
        uint8_t code;
        bool startsStroke;
    };
    std::deque<Queued> queue_;
    uint8_t output_ = 0;
    bool full_ = false;
    bool readSinceLoad_ = true;
    bool interruptPending_ = false;
    bool handling_ = false;
    static constexpr Nanos kNotReadYet = INT64_MIN;
    Nanos readAt_ = kNotReadYet;
};

}  // namespace pc
