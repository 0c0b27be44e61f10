#include "resident/kernel.h"

#include "pc/pic.h"
#include "pc/system_control_port.h"
#include "resident/install.h"
#include "resident/resident_layout.h"

namespace nuv {
namespace {

using namespace kernel_data;

constexpr uint16_t kRequestTicks = 18;  // a request waits this many ticks of busy DOS
constexpr uint8_t kShiftBits = 0x0F;    // right Shift, left Shift, Ctrl, Alt
constexpr uint8_t kLastCharacterFunction = 0x0C;

// Sets a flag for the length of a call, also when the call unwinds.
class FlagScope {
  public:
    FlagScope(uint8_t& flag, uint8_t during) : flag_(flag) { flag_ = during; }
    ~FlagScope() { flag_ = 0; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    uint8_t& flag_;
};

// BiosBusy raised by one around a call.
class BusyScope {
  public:
    explicit BusyScope(uint8_t& busy) : busy_(busy) { ++busy_; }
    ~BusyScope() { --busy_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    uint8_t& busy_;
};

}  // namespace

HotKeyKernel::HotKeyKernel(ResidentCopy& copy) : copy_(copy) {}

void HotKeyKernel::Reset() {
    pc::Machine& m = machine();
    for (int i = 0; i < kHookCount; ++i) m.poke32(copy_.code(SavedVectorOffset(i)), kNotHooked);
    m.poke32(copy_.code(kInDosPointer), 0);
    m.poke32(copy_.code(kPopUpEntry), 0);
    pokeCode8(kHotScan, 0);
    pokeCode8(kHotMask, 0);
    biosBusy_ = active_ = inCharIo_ = 0;
    countdown_ = 0;
}

uint8_t HotKeyKernel::peekCode8(uint16_t offset) {
    return machine().peek8(copy_.code(offset));
}

void HotKeyKernel::pokeCode8(uint16_t offset, uint8_t value) {
    machine().poke8(copy_.code(offset), value);
}

bool HotKeyKernel::armed() {
    return machine().peek32(copy_.code(SavedVectorOffset(HookIndex(0x21)))) != kNotHooked;
}

pc::FarPtr HotKeyKernel::previousQuietly(uint8_t vector) {
    // Straight from memory: a forecast is asked while the machine decides
    // how long to sleep, when its devices must not move on.
    const pc::Memory& memory = machine().memory();
    uint32_t saved = copy_.code(SavedVectorOffset(HookIndex(vector))).linear();
    return {memory.read16(saved + 2), memory.read16(saved)};
}

pc::FarPtr HotKeyKernel::previous(uint8_t vector) {
    pc::FarPtr saved = copy_.code(SavedVectorOffset(HookIndex(vector)));
    return {machine().peek16(saved.plus(2)), machine().peek16(saved)};
}

void HotKeyKernel::ArmHotKey(uint16_t& hotKey, std::string_view residentId,
                             std::function<void()> popUpStay) {
    if (armed()) return;
    if (IsResident(copy_, residentId) != 0) return;
    pc::Machine& m = machine();
    m.poke16(copy_.data(resident_data::kCodeSegment), copy_.codeSegment);
    pokeCode8(kHotScan, static_cast<uint8_t>(hotKey));
    pokeCode8(kHotMask, static_cast<uint8_t>(hotKey >> 8));

    popUpStay_ = std::move(popUpStay);
    pc::FarPtr entry = copy_.code(kPopUpStay);
    m.bindHandler(
        entry, [this](pc::Registers&) { popUpStay_(); }, "NUVR pop-up stay");
    m.poke16(copy_.code(kPopUpEntry), entry.offset);
    m.poke16(copy_.code(static_cast<uint16_t>(kPopUpEntry + 2)), entry.segment);

    dosMajor_ = copy_.dos.majorVersion();
    pc::FarPtr inDos = copy_.dos.inDosFlagAddress();
    m.poke16(copy_.code(kInDosPointer), inDos.offset);
    m.poke16(copy_.code(static_cast<uint16_t>(kInDosPointer + 2)), inDos.segment);

    bindHandlers();
    for (uint8_t vector : kHookOrder) {
        int index = HookIndex(vector);
        pc::FarPtr old = copy_.dos.getVector(vector);
        pc::FarPtr saved = copy_.code(SavedVectorOffset(index));
        m.poke16(saved, old.offset);
        m.poke16(saved.plus(2), old.segment);
        copy_.dos.setVector(vector, copy_.code(HandlerOffset(index)));
    }
}

void HotKeyKernel::bindHandlers() {
    pc::Machine& m = machine();
    auto bind = [&](uint8_t vector, std::function<void(pc::Registers&)> handler, const char* name) {
        m.bindHandler(copy_.code(HandlerOffset(HookIndex(vector))), std::move(handler), name);
    };
    bind(
        0x09, [this](pc::Registers& r) { keyboardInterrupt(r); }, "NUVR INT 09h");
    // With no request waiting the timer hook only passes each tick on: its
    // quiet ticks are those of the code it passes them to, so an idle
    // machine need not wake for them.
    m.bindTickHook(
        copy_.code(HandlerOffset(HookIndex(0x08))), [this](pc::Registers& r) { timerInterrupt(r); },
        {.quietTicksAhead = [this]() -> uint64_t {
             const pc::TickForecast* next = machine().tickForecastAt(previousQuietly(0x08));
             return Countdown() == 0 && next ? next->quietTicksAhead() : 0;
         },
         .applyTicks =
             [this](uint64_t ticks) {
                 if (const pc::TickForecast* next = machine().tickForecastAt(previousQuietly(0x08)))
                     next->applyTicks(ticks);
             }},
        "NUVR INT 08h");
    bind(
        0x28, [this](pc::Registers& r) { idleInterrupt(r); }, "NUVR INT 28h");
    bind(
        0x16, [this](pc::Registers& r) { keyboardService(r); }, "NUVR INT 16h");
    for (uint8_t vector : {0x10, 0x13, 0x14, 0x17}) {
        bind(
            vector, [this, vector](pc::Registers& r) { busyService(vector, r); }, "NUVR BIOS");
    }
    for (uint8_t vector : {0x25, 0x26}) {
        bind(
            vector, [this, vector](pc::Registers& r) { absoluteDisk(vector, r); }, "NUVR disk");
    }
    bind(
        0x21, [this](pc::Registers& r) { functionInterrupt(r); }, "NUVR INT 21h");
    m.bindHandler(
        copy_.code(kCtrlBreakGuard), [](pc::Registers&) {}, "NUVR INT 23h");
}

void HotKeyKernel::callBusy(uint8_t vector, pc::Registers& r) {
    BusyScope busy(biosBusy_);
    machine().callAsInterrupt(previous(vector), r);
}

void HotKeyKernel::keyboardInterrupt(pc::Registers& r) {
    pc::Machine& m = machine();
    // Looked at, not taken: the previous handler reads the same code. After
    // an E0h prefix the code is the same as the main keypad's key, so such a
    // key counts as that one.
    uint8_t scan = m.in(pc::KeyboardController::kDataPort);
    if (scan == peekCode8(kHotScan)) {
        pc::Registers shift;
        shift.setAh(0x02);
        m.interrupt(0x16, shift);
        if ((shift.al() & kShiftBits) == peekCode8(kHotMask)) {
            uint8_t port = m.in(pc::SystemControlPort::kPort);
            m.out(pc::SystemControlPort::kPort, port | pc::SystemControlPort::kKeyboardAck);
            m.out(pc::SystemControlPort::kPort, port);
            m.out(pc::Pic::kCommandPort, pc::Pic::kNonSpecificEoi);
            countdown_ = kRequestTicks;
            return;
        }
    }
    m.jumpTo(previous(0x09), r);
}

void HotKeyKernel::timerInterrupt(pc::Registers& r) {
    pc::Machine& m = machine();
    uint16_t countdown = Countdown();
    if (countdown == 0) return m.jumpTo(previous(0x08), r);
    if (Active()) {
        // A hot key pressed while the window is up is dropped.
        countdown_ = 0;
        return m.jumpTo(previous(0x08), r);
    }
    // A hooked BIOS call runs: the request waits without counting down.
    if (BiosBusy() != 0) return m.jumpTo(previous(0x08), r);
    pc::FarPtr inDosAt{m.peek16(copy_.code(static_cast<uint16_t>(kInDosPointer + 2))),
                       m.peek16(copy_.code(kInDosPointer))};
    if (m.peek8(inDosAt) == 0 || InCharIo()) {
        countdown_ = 0;
        // The tick is counted and the interrupt controller acknowledged
        // before the window opens, so the clock keeps running while it shows.
        m.callAsInterrupt(previous(0x08), r);
        PopUp(r);
        return;
    }
    countdown_ = static_cast<uint16_t>(countdown - 1);
    m.jumpTo(previous(0x08), r);
}

void HotKeyKernel::idleInterrupt(pc::Registers& r) {
    pc::Machine& m = machine();
    if (Countdown() == 0 || Active()) return m.jumpTo(previous(0x28), r);
    countdown_ = 0;
    m.callAsInterrupt(previous(0x28), r);
    PopUp(r);
}

void HotKeyKernel::keyboardService(pc::Registers& r) {
    uint8_t function = r.ah();
    if (function == 0x00 || function == 0x10) {
        // Waiting for a key: give DOS's idle callers, and this kernel, a
        // chance between polls.
        machine().sti();
        for (;;) {
            pc::Registers idle;
            machine().interrupt(0x28, idle);
            pc::Registers ready = r;
            ready.setAh(static_cast<uint8_t>(function + 1));
            callBusy(0x16, ready);
            if (!ready.zero()) break;
        }
    }
    callBusy(0x16, r);
}

void HotKeyKernel::busyService(uint8_t vector, pc::Registers& r) {
    callBusy(vector, r);
}

void HotKeyKernel::absoluteDisk(uint8_t vector, pc::Registers& r) {
    callBusy(vector, r);
    // The caller finds these flags on its stack, as INT 25h and 26h leave them.
    savedDiskFlags_[vector == 0x26 ? 1 : 0] = r.flags;
}

void HotKeyKernel::functionInterrupt(pc::Registers& r) {
    pc::Machine& m = machine();
    uint8_t function = r.ah();
    if (function == 0x00) {
        // Terminate becomes terminate with a return code: the byte beside
        // the function number.
        inCharIo_ = 0;
        r.ax = static_cast<uint16_t>(0x4C00 | r.al());
        return m.jumpTo(previous(0x21), r);
    }
    if (function > kLastCharacterFunction) {
        inCharIo_ = 0;
        return m.jumpTo(previous(0x21), r);
    }
    FlagScope inCharIo(inCharIo_, 0xFF);
    m.sti();
    m.callAsInterrupt(previous(0x21), r);
}

void HotKeyKernel::swapPspCall(const std::function<void()>& call) {
    // DOS 2 answers the PSP calls from its busy stack unless it is in a
    // critical error; this DOS keeps that flag right before InDOS.
    if (dosMajor_ >= 3) return call();
    pc::Machine& m = machine();
    pc::FarPtr inDosAt{m.peek16(copy_.code(static_cast<uint16_t>(kInDosPointer + 2))),
                       m.peek16(copy_.code(kInDosPointer))};
    pc::FarPtr flag{inDosAt.segment, static_cast<uint16_t>(inDosAt.offset - 1)};
    uint8_t before = m.peek8(flag);
    m.poke8(flag, static_cast<uint8_t>(before + 1));
    call();
    m.poke8(flag, before);
}

void HotKeyKernel::guardBreaks() {
    interrupted_->ctrlBreak = copy_.dos.getVector(0x23);
    copy_.dos.setVector(0x23, copy_.code(kCtrlBreakGuard));
    criticalErrors_.emplace(copy_.dos);
}

void HotKeyKernel::unguardBreaks() {
    criticalErrors_.reset();
    copy_.dos.setVector(0x23, interrupted_->ctrlBreak);
}

void HotKeyKernel::PopUp(pc::Registers& r) {
    pc::Machine& m = machine();
    active_ = 0xFF;
    m.sti();
    Interrupted& state = interrupted_.emplace(Interrupted{});
    state.registers = &r;
    state.saved = r;
    r.ds = copy_.dataSegment;

    if (!IsMarkedResident(copy_)) {
        // The hot key came between ArmHotKey and GoResident.
        r = state.saved;
        interrupted_.reset();
        active_ = 0;
        return;
    }

    m.cli();
    if (m.peek16(copy_.data(resident_data::kOwnStack)) == 0) {
        savedStackSegment_ = r.ss;
        savedStackPointer_ = r.sp;
        r.ss = copy_.dataSegment;
        r.sp = m.peek16(copy_.data(resident_data::kStackTop));
        m.poke16(copy_.data(resident_data::kOwnStack), 0xFFFF);
    }
    m.sti();
    r.bp = r.sp;

    if (m.peek16(copy_.data(resident_data::kSavedPsp)) == 0) {
        pc::FarPtr dta = copy_.dos.getDta();
        m.poke16(copy_.data(resident_data::kSavedDta), dta.offset);
        m.poke16(copy_.data(static_cast<uint16_t>(resident_data::kSavedDta + 2)), dta.segment);
        swapPspCall([&] {
            m.poke16(copy_.data(resident_data::kSavedPsp), copy_.dos.getPsp());
            copy_.dos.setPsp(copy_.psp);
        });
    }
    guardBreaks();

    // Whatever unwinds the stay (the interrupted program ending, a test
    // script running out) still gives the interrupted program its context.
    struct PopDownIfStillUp {
        HotKeyKernel& kernel;
        ~PopDownIfStillUp() {
            if (kernel.interrupted_ && !kernel.interrupted_->poppedDown) kernel.PopDown();
        }
    } popDownIfStillUp{*this};

    pc::FarPtr entry{m.peek16(copy_.code(static_cast<uint16_t>(kPopUpEntry + 2))),
                     m.peek16(copy_.code(kPopUpEntry))};
    m.jumpTo(entry, r);
}

void HotKeyKernel::PopDown() {
    if (!interrupted_ || interrupted_->poppedDown) return;
    pc::Machine& m = machine();
    Interrupted& state = *interrupted_;
    state.poppedDown = true;
    unguardBreaks();

    uint16_t savedPsp = m.peek16(copy_.data(resident_data::kSavedPsp));
    if (savedPsp != 0) {
        swapPspCall([&] { copy_.dos.setPsp(savedPsp); });
        copy_.dos.setDta({m.peek16(copy_.data(static_cast<uint16_t>(resident_data::kSavedDta + 2))),
                          m.peek16(copy_.data(resident_data::kSavedDta))});
        m.poke16(copy_.data(resident_data::kSavedPsp), 0);
    }

    pc::Registers& r = *state.registers;
    if (m.peek16(copy_.data(resident_data::kOwnStack)) != 0) {
        m.cli();
        r.ss = savedStackSegment_;
        r.sp = savedStackPointer_;
        m.poke16(copy_.data(resident_data::kOwnStack), 0);
        m.sti();
    }
    r = state.saved;
    interrupted_.reset();
    active_ = 0;
}

}  // namespace nuv
