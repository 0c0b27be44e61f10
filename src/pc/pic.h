#pragma once

#include <cstdint>
#include <functional>

#include "pc/io_bus.h"

namespace pc {

// The 8259A programmable interrupt controller of a PC (master only: IRQ 0-7).
// Edge-triggered requests, the interrupt mask register, the in-service
// register with fixed priority (IRQ 0 highest), non-specific and specific EOI.
class Pic : public IoHandler {
  public:
    static constexpr uint16_t kCommandPort = 0x20;
    static constexpr uint16_t kDataPort = 0x21;
    static constexpr uint8_t kNonSpecificEoi = 0x20;
    static constexpr uint8_t kSpecificEoi = 0x60;  // | level
    static constexpr uint8_t kReadIrr = 0x0A;
    static constexpr uint8_t kReadIsr = 0x0B;
    static constexpr uint8_t kIcw1 = 0x10;

    void raise(int irq) { irr_ |= static_cast<uint8_t>(1u << irq); }
    void lower(int irq) { irr_ &= static_cast<uint8_t>(~(1u << irq)); }
    bool requested(int irq) const { return irr_ & (1u << irq); }
    bool inService(int irq) const { return isr_ & (1u << irq); }

    // The IRQ the CPU would be interrupted with now, or -1.
    int pendingIrq() const;
    // Some unmasked request is waiting (cheap: the common answer is no).
    bool anyUnmaskedRequest() const { return (irr_ & static_cast<uint8_t>(~imr_)) != 0; }
    // The CPU accepts the pending IRQ: moves it to in-service, returns its vector.
    uint8_t acknowledge();

    uint8_t mask() const { return imr_; }
    uint8_t vectorBase() const { return vectorBase_; }

    uint8_t readPort(uint16_t port) override;
    void writePort(uint16_t port, uint8_t value) override;

    // Told of each IRQ whose interrupt the CPU has ended (an EOI cleared it).
    void setEndOfInterrupt(std::function<void(int irq)> ended) { ended_ = std::move(ended); }

  private:
    void endInterrupt(int irq);

    std::function<void(int irq)> ended_;
    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    uint8_t imr_ = 0;
    uint8_t vectorBase_ = 0x08;
    bool readIsr_ = false;
    int initStep_ = 0;  // ICW2.. expected after ICW1
    bool expectIcw4_ = false;
};

}  // namespace pc
