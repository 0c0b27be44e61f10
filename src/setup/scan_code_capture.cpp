/*
 * Waits for one key press by putting its own handler on the keyboard interrupt for the length of
 * the call. The handler and the waiting loop share one word of the machine's memory, the mailbox:
 * the handler writes each code there and the loop looks for a press. They also share the IRQ 1
 * mask bit, which the handler sets after a press and ReleaseKeyboard clears.
 */
#include "setup/scan_code_capture.h"

namespace nuv {

namespace {
constexpr uint8_t kKeyboardVector = 0x09;
constexpr uint16_t kKeyboardData = 0x60;
constexpr uint16_t kSystemControl = 0x61;
constexpr uint8_t kKeyboardAcknowledge = 0x80;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kIrq1 = 0x02;
// The handler stores a single byte, so this value cannot be mistaken for a code.
constexpr uint16_t kNothingYet = 0xFFFF;
constexpr uint16_t kLastPressCode = 0x7F;

bool IsPress(uint16_t code) {
    return code >= 1 && code <= kLastPressCode;
}

void KeyboardInterrupt(pc::Machine& m, pc::FarPtr mailbox) {
    m.sti();
    uint8_t code = m.in(kKeyboardData);
    m.poke16(mailbox, code);
    uint8_t control = m.in(kSystemControl);
    // Bit 7 is raised and then put back, with the other bits of the port kept as read.
    m.out(kSystemControl, control | kKeyboardAcknowledge);
    m.out(kSystemControl, control);
    // Masking comes before the end of interrupt; after that, another IRQ 1 could overwrite the
    // press.
    if (IsPress(code)) m.out(kPicMask, m.in(kPicMask) | kIrq1);
    m.out(kPicCommand, kEndOfInterrupt);
}

// Puts the old vector back however the wait ends (a program ended from
// outside unwinds through here too).
class BorrowedKeyboardVector {
  public:
    explicit BorrowedKeyboardVector(Setup& setup) : setup_(setup) {
        pc::Machine& m = setup.machine();
        previous_ = setup.dos.getVector(kKeyboardVector);
        // The mailbox is emptied and the handler bound before the vector points there. A press
        // left from the last capture would otherwise be returned at once.
        m.poke16(setup.captureMailbox, kNothingYet);
        m.bindHandler(
            setup.captureHandler,
            [&m, mailbox = setup.captureMailbox](pc::Registers&) { KeyboardInterrupt(m, mailbox); },
            "NUVC scan-code capture");
        setup.dos.setVector(kKeyboardVector, setup.captureHandler);
    }
    ~BorrowedKeyboardVector() {
        // The vector goes back first, so it never points at an unbound handler.
        setup_.dos.setVector(kKeyboardVector, previous_);
        setup_.machine().unbindHandler(setup_.captureHandler);
    }
    BorrowedKeyboardVector(const BorrowedKeyboardVector&) = delete;
    BorrowedKeyboardVector& operator=(const BorrowedKeyboardVector&) = delete;

  private:
    Setup& setup_;
    pc::FarPtr previous_;
};
}  // namespace

uint8_t ScanCodeCapture(Setup& setup) {
    pc::Machine& m = setup.machine();
    BorrowedKeyboardVector borrowed(setup);
    // Unmasked only now that the new handler is in place: a waiting code would otherwise go to the
    // old one.
    ReleaseKeyboard(setup);

    uint16_t code;
    for (;;) {
        code = m.peek16(setup.captureMailbox);
        if (IsPress(code)) break;
        // Nothing but the keyboard interrupt can change the mailbox: the
        // CPU halts until the next one instead of spinning.
        m.idlePoll(pc::WaitReason::Key);
    }
    return static_cast<uint8_t>(code);
}

void ReleaseKeyboard(Setup& setup) {
    pc::Machine& m = setup.machine();
    // Clears bit 1 alone: a mask of B2h becomes B0h.
    m.out(kPicMask, m.in(kPicMask) & static_cast<uint8_t>(~kIrq1));
}

}  // namespace nuv
