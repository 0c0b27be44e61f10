#include "pc/pic.h"

namespace pc {

int Pic::pendingIrq() const {
    uint8_t candidates = irr_ & static_cast<uint8_t>(~imr_);
    for (int irq = 0; irq < 8; ++irq) {
        uint8_t bit = static_cast<uint8_t>(1u << irq);
        if (isr_ & bit) return -1;  // an equal or higher priority is being served
        if (candidates & bit) return irq;
    }
    return -1;
}

uint8_t Pic::acknowledge() {
    int irq = pendingIrq();
    if (irq < 0) return static_cast<uint8_t>(vectorBase_ + 7);  // spurious IRQ 7
    uint8_t bit = static_cast<uint8_t>(1u << irq);
    irr_ &= static_cast<uint8_t>(~bit);
    isr_ |= bit;
    return static_cast<uint8_t>(vectorBase_ + irq);
}

uint8_t Pic::readPort(uint16_t port) {
    if (port == kDataPort) return imr_;
    return readIsr_ ? isr_ : irr_;
}

void Pic::writePort(uint16_t port, uint8_t value) {
    if (port == kDataPort) {
        if (initStep_ == 2) {
            vectorBase_ = value & 0xF8;
            initStep_ = 3;
        } else if (initStep_ == 3) {
            // ICW3 on a cascaded setup, or ICW4; a single PC PIC takes ICW4 next.
            initStep_ = expectIcw4_ ? 4 : 0;
        } else if (initStep_ == 4) {
            initStep_ = 0;
        } else {
            imr_ = value;
        }
        return;
    }
    if (value & kIcw1) {
        initStep_ = 2;
        expectIcw4_ = value & 0x01;
        imr_ = 0;
        irr_ = 0;
        // Initialisation ends every interrupt in service, as an EOI would.
        for (int irq = 0; irq < 8; ++irq) {
            if (isr_ & (1u << irq)) endInterrupt(irq);
        }
        return;
    }
    if ((value & 0x18) == 0x08) {  // OCW3
        if (value & 0x02) readIsr_ = value & 0x01;
        return;
    }
    // OCW2: end of interrupt.
    if ((value & 0xE0) == kNonSpecificEoi) {
        for (int irq = 0; irq < 8; ++irq) {
            if (isr_ & (1u << irq)) {
                endInterrupt(irq);
                break;
            }
        }
    } else if ((value & 0xE0) == kSpecificEoi) {
        if (isr_ & (1u << (value & 7))) endInterrupt(value & 7);
    }
}

void Pic::endInterrupt(int irq) {
    isr_ &= static_cast<uint8_t>(~(1u << irq));
    if (ended_) ended_(irq);
}

}  // namespace pc
