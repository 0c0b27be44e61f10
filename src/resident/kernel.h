#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "console/dos_services.h"
#include "pc/registers.h"
#include "resident/resident_copy.h"

namespace nuv {

// What PopUp saved of the interrupted program, for PopDown. (At namespace
// scope: a nested class with default member initializers is not yet
// default-constructible for std::optional inside its enclosing class, to clang.)
struct InterruptedProgram {
    pc::Registers* registers = nullptr;
    pc::Registers saved;
    pc::FarPtr ctrlBreak;
    bool poppedDown = false;
};

// The hot-key pop-up kernel of one NUVR copy: eleven interrupt hooks that
// turn a hot-key press into a pop-up at a moment when DOS and the BIOS may
// be used, and the switch into the copy's own context and back.
//
// The saved vectors, the hot key, the InDOS address and the pop-up entry lie
// in the copy's code segment (resident_layout.h), where a later copy's
// UnloadResident finds them; the flags and counters that change on every
// call are members, as the handlers' own variables. The
// pop-up runs nested inside the timer or DOS-idle interrupt that accepted
// it: the interrupted program waits in that interrupt until PopDown.
class HotKeyKernel {
  public:
    explicit HotKeyKernel(ResidentCopy& copy);
    HotKeyKernel(const HotKeyKernel&) = delete;
    HotKeyKernel& operator=(const HotKeyKernel&) = delete;

    // Marks every vector as not hooked and the kernel idle; program start.
    void Reset();

    // Records the hot key and the pop-up entry and hooks the eleven
    // interrupts, the keyboard last. Does nothing when already armed or when
    // another copy is resident.
    void ArmHotKey(uint16_t& hotKey, std::string_view residentId, std::function<void()> popUpStay);

    // Gives the interrupted program back its PSP, DTA, stack, registers and
    // flags. Called by the pop-up stay as its last step; the stay returns
    // right after, into the interrupt that popped it up.
    void PopDown();

    // Kernel state as the handlers see it.
    uint16_t Countdown() const { return countdown_; }
    bool Active() const { return active_ != 0; }
    uint8_t BiosBusy() const { return biosBusy_; }
    bool InCharIo() const { return inCharIo_ != 0; }
    bool armed();

  private:
    pc::Machine& machine() { return copy_.machine(); }
    uint8_t peekCode8(uint16_t offset);
    void pokeCode8(uint16_t offset, uint8_t value);
    pc::FarPtr previous(uint8_t vector);
    pc::FarPtr previousQuietly(uint8_t vector);
    void bindHandlers();

    void keyboardInterrupt(pc::Registers& r);
    void timerInterrupt(pc::Registers& r);
    void idleInterrupt(pc::Registers& r);
    void keyboardService(pc::Registers& r);
    void busyService(uint8_t vector, pc::Registers& r);
    void absoluteDisk(uint8_t vector, pc::Registers& r);
    void functionInterrupt(pc::Registers& r);
    // Calls the previous handler with BiosBusy raised around it.
    void callBusy(uint8_t vector, pc::Registers& r);

    void PopUp(pc::Registers& r);
    // Guards the pop-up against Ctrl-Break and critical errors while the
    // current PSP is this copy's; undone by PopDown.
    void guardBreaks();
    void unguardBreaks();
    void swapPspCall(const std::function<void()>& call);

    ResidentCopy& copy_;
    std::function<void()> popUpStay_;
    int dosMajor_ = 0;

    uint8_t biosBusy_ = 0;    // hooked BIOS and disk calls in progress
    uint8_t active_ = 0;      // 0xFF while popped up
    uint8_t inCharIo_ = 0;    // 0xFF while DOS runs a character function
    uint16_t countdown_ = 0;  // ticks of busy DOS a request may still wait; 0: none
    uint16_t savedStackSegment_ = 0, savedStackPointer_ = 0;  // the interrupted program's
    uint16_t savedDiskFlags_[2] = {0, 0};  // result flags of the last INT 25h, INT 26h

    using Interrupted = InterruptedProgram;
    std::optional<Interrupted> interrupted_;
    std::optional<DosServices::CriticalErrorsAnswered> criticalErrors_;
};

}  // namespace nuv
