#include "pc/machine.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace pc {

namespace {
// Restores the interrupt flag on the way out of an interrupt, also when a
// program ends from inside a handler.
class InterruptFlagRestorer {
  public:
    InterruptFlagRestorer(bool& flag) : flag_(flag), saved_(flag) {}
    ~InterruptFlagRestorer() { flag_ = saved_; }

  private:
    bool& flag_;
    bool saved_;
};

// Requests from channel 0 that the CPU has not yet taken; more than this
// backlog is lost, as ticks are on a PC that keeps interrupts off too long.
constexpr int kMaxPendingTicks = 64;
}  // namespace

Machine::Machine(MachineBackends backends, MachineConfig config)
    : backends_(backends),
      config_(config),
      clock_(backends.clock),
      pit_(clock_),
      keyboard_(clock_),
      display_(config.adapter) {
    io_.attach(Pic::kCommandPort, Pic::kDataPort, pic_);
    io_.attach(Pit::kChannel0Port, Pit::kCommandPort, pit_);
    io_.attach(SystemControlPort::kPort, SystemControlPort::kPort, systemControl_);
    io_.attach(KeyboardController::kDataPort, KeyboardController::kDataPort, keyboard_);
    io_.attach(KeyboardController::kStatusPort, KeyboardController::kStatusPort, keyboard_);
    io_.attach(0x3B0, 0x3BF, display_);
    io_.attach(0x3D0, 0x3DF, display_);

    pit_.setOutputs({
        .irq0 =
            [this] {
                if (absorbingTicks_) {
                    ++absorbedTicks_;
                } else {
                    pendingTicks_ = std::min(pendingTicks_ + 1, kMaxPendingTicks);
                }
            },
        .channel2Changed = [this] { updateSpeaker(); },
    });
    keyboard_.setIrq([this] { pic_.raise(1); });
    pic_.setEndOfInterrupt([this](int irq) {
        if (irq == 1) keyboard_.interruptEnded();
    });
    systemControl_.wire({
        .setTimer2Gate = [this](bool on) { pit_.setGate2(on); },
        .timer2Output = [this] { return pit_.output2(); },
        .speakerChanged = [this] { updateSpeaker(); },
        .keyboardAcknowledged = {},
    });
    addTimedDevice(pit_);
    addTimedDevice(keyboard_);
}

void Machine::updateSpeaker() {
    double hz = systemControl_.speakerEnabled() ? pit_.channel2Frequency() : 0;
    if (hz != speakerHertz_) {
        speakerHertz_ = hz;
        backends_.speaker.setTone(hz, now());
    }
}

namespace {
// Reads that only an event can change: the BIOS tick count and the keyboard
// buffer pointers in the data area. Code that loops on them is waiting.
std::optional<WaitReason> pollReasonOf(uint32_t linear) {
    if (linear >= 0x46C && linear <= 0x46F) return WaitReason::Time;
    if (linear >= 0x41A && linear <= 0x41D) return WaitReason::Key;
    return std::nullopt;
}
}  // namespace

void Machine::beforeRead(uint32_t linear) {
    if (auto reason = pollReasonOf(linear)) {
        idlePoll(*reason);
    } else {
        service();
    }
}

uint8_t Machine::in(uint16_t port) {
    DeviceWork work(clock_);
    if (port == Pit::kChannel2Port) {
        idlePoll(WaitReason::Time, pit_.channel2NextCrossing());
    } else {
        service();
    }
    return io_.read(port);
}

uint16_t Machine::inWord(uint16_t port) {
    uint8_t low = in(port);
    uint8_t high = in(static_cast<uint16_t>(port + 1));
    return static_cast<uint16_t>(low | (high << 8));
}

void Machine::out(uint16_t port, uint8_t value) {
    DeviceWork work(clock_);
    service();
    io_.write(port, value);
    service();
}

uint8_t Machine::peek8(FarPtr at) {
    beforeRead(at.linear());
    return memory_.read8(at);
}

uint16_t Machine::peek16(FarPtr at) {
    beforeRead(at.linear());
    return memory_.read16(at);
}

uint32_t Machine::peek32(FarPtr at) {
    beforeRead(at.linear());
    return memory_.read32(at.linear());
}

void Machine::poke8(FarPtr at, uint8_t value) {
    service();
    memory_.write8(at, value);
}

void Machine::poke16(FarPtr at, uint16_t value) {
    service();
    memory_.write16(at, value);
}

void Machine::poke32(FarPtr at, uint32_t value) {
    service();
    memory_.write32(at.linear(), value);
}

void Machine::peekBlock(FarPtr at, std::span<uint8_t> out) {
    service();
    memory_.readBlock(at.linear(), out);
}

void Machine::pokeBlock(FarPtr at, std::span<const uint8_t> bytes) {
    service();
    memory_.writeBlock(at.linear(), bytes);
}

void Machine::sti() {
    interruptsEnabled_ = true;
    service();
}

FarPtr Machine::vector(uint8_t number) const {
    uint32_t at = number * 4u;
    return {memory_.read16(at + 2), memory_.read16(at)};
}

void Machine::setVector(uint8_t number, FarPtr target) {
    uint32_t at = number * 4u;
    memory_.write16(at, target.offset);
    memory_.write16(at + 2, target.segment);
}

void Machine::bindHandler(FarPtr at, InterruptHandler handler, std::string name) {
    handlers_[at.linear()] = {std::move(handler), std::move(name), {}};
}

void Machine::unbindHandler(FarPtr at) {
    handlers_.erase(at.linear());
}

void Machine::bindTickHook(FarPtr at, InterruptHandler handler, TickForecast forecast,
                           std::string name) {
    handlers_[at.linear()] = {std::move(handler), std::move(name), std::move(forecast)};
}

const TickForecast* Machine::tickForecastAt(FarPtr at) const {
    auto it = handlers_.find(at.linear());
    if (it == handlers_.end() || !it->second.forecast.quietTicksAhead) return nullptr;
    return &it->second.forecast;
}

bool Machine::hasHandler(FarPtr at) const {
    return handlers_.count(at.linear()) != 0;
}

std::string Machine::handlerName(FarPtr at) const {
    auto it = handlers_.find(at.linear());
    return it == handlers_.end() ? std::string{} : it->second.name;
}

void Machine::runHandler(FarPtr target, Registers& regs) {
    auto it = handlers_.find(target.linear());
    if (it == handlers_.end()) return;  // no code there: behaves as an IRET
    // Copy: the handler may rebind its own address (a program unloading itself).
    InterruptHandler handler = it->second.handler;
    handler(regs);
}

void Machine::interrupt(uint8_t number, Registers& regs) {
    service();
    InterruptFlagRestorer restore(interruptsEnabled_);
    interruptsEnabled_ = false;
    runHandler(vector(number), regs);
}

void Machine::callAsInterrupt(FarPtr target, Registers& regs) {
    InterruptFlagRestorer restore(interruptsEnabled_);
    runHandler(target, regs);
}

void Machine::jumpTo(FarPtr target, Registers& regs) {
    runHandler(target, regs);
}

void Machine::service() {
    DeviceWork work(clock_);
    Nanos t = now();
    for (TimedDevice* device : timedDevices_) device->advanceTo(t);
    if (pendingTicks_ > 0 || pic_.anyUnmaskedRequest()) deliverInterrupts();
}

void Machine::deliverInterrupts() {
    if (delivering_) return;
    delivering_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{delivering_};
    for (;;) {
        if (pendingTicks_ > 0 && !pic_.requested(0) && !pic_.inService(0)) {
            --pendingTicks_;
            pic_.raise(0);
        }
        if (!interruptsEnabled_) return;
        int irq = pic_.pendingIrq();
        if (irq < 0) return;
        uint8_t vectorNumber = pic_.acknowledge();
        if (irq == 1) keyboard_.interruptTaken();
        idleStreak_ = 0;
        Registers regs;
        // A handler may enable interrupts and take nested ones itself.
        delivering_ = false;
        {
            // The handler is the machine's own code: its time counts.
            DeviceWorkPause pause(clock_);
            InterruptFlagRestorer restore(interruptsEnabled_);
            interruptsEnabled_ = false;
            runHandler(vector(vectorNumber), regs);
        }
        delivering_ = true;
    }
}

void Machine::idlePoll(WaitReason reason, Nanos hint) {
    service();
    // Code that wrote memory since the last poll is working, not waiting.
    if (memory_.writeGeneration() != idleGeneration_) {
        idleGeneration_ = memory_.writeGeneration();
        idleStreak_ = 0;
        streakWatchesTime_ = false;
    }
    if (reason == WaitReason::Time) streakWatchesTime_ = true;
    if (++idleStreak_ >= kIdleStreakBeforeWait) {
        waitForEvent(streakWatchesTime_ ? WaitReason::Time : reason, hint);
        idleStreak_ = 0;
        streakWatchesTime_ = false;
    }
}

uint64_t Machine::ticksToSleepThrough() const {
    // Nothing queued, and ticks that would only be counted: at once, or,
    // while interrupts are off (a poll for a key inside INT 16h), once they
    // are on again, as long as no other request waits to be taken first.
    if (!quietTicks_ || pendingTicks_ != 0 || pic_.requested(0) || pic_.inService(0) ||
        (pic_.mask() & 0x01) != 0 || (!interruptsEnabled_ && pic_.anyUnmaskedRequest())) {
        return 0;
    }
    return quietTicks_->quietTicksAhead();
}

void Machine::waitForEvent(WaitReason reason, Nanos hint) {
    runIdleObservers();
    // Only a wait for a key by code that does not also watch the time.
    uint64_t quiet = reason == WaitReason::Key ? ticksToSleepThrough() : 0;
    Nanos deadline = hint;
    for (TimedDevice* device : timedDevices_) {
        // Through quiet ticks, the timer wakes the machine for the first tick that may act.
        bool throughTicks = quiet > 0 && device == &pit_;
        deadline =
            std::min(deadline, throughTicks ? pit_.irq0Time(quiet) : device->nextEventTime());
    }
    if (pendingTicks_ > 0 || (interruptsEnabled_ && pic_.pendingIrq() >= 0)) deadline = now();
    // A request the code waiting with interrupts off cannot take: it is
    // taken once they are on again, after the next tick at the latest.
    if (quiet > 0 && !interruptsEnabled_ && pic_.anyUnmaskedRequest())
        deadline = std::min(deadline, pit_.nextEventTime());
    if (deadline > now()) {
        // What arrives meanwhile is stamped with the live time.
        DeviceWorkPause pause(clock_);
        backends_.events.waitUntil(deadline, reason);
        clock_.wokeFor(deadline);
    }
    if (quiet > 0) {
        // The ticks slept through, counted in one step as far as they are
        // still quiet (asked again: input taken during the wait may have
        // changed that); the rest, from the first that may act, are taken
        // one by one through the handlers, as is what woke the machine.
        absorbingTicks_ = true;
        pit_.advanceTo(now());
        absorbingTicks_ = false;
        uint64_t ticks = std::exchange(absorbedTicks_, 0);
        uint64_t quietTicks = ticks > 0 ? std::min(ticks, ticksToSleepThrough()) : 0;
        if (quietTicks > 0) quietTicks_->applyTicks(quietTicks);
        uint64_t rest = static_cast<uint64_t>(pendingTicks_) + (ticks - quietTicks);
        pendingTicks_ = static_cast<int>(std::min<uint64_t>(rest, kMaxPendingTicks));
    }
    service();
}

void Machine::runIdleObservers() {
    // What the observers do (drawing the screen) is the display's work.
    DeviceWork work(clock_);
    // An observer may add or remove observers (a console starting up draws
    // its first frame here, before the first sleep): run each one present
    // once, also those added on the way, by id, so removals are safe.
    int ran = 0;
    for (;;) {
        auto next = std::find_if(idleObservers_.begin(), idleObservers_.end(),
                                 [ran](const auto& entry) { return entry.first > ran; });
        if (next == idleObservers_.end()) return;
        ran = next->first;
        std::function<void()> observer = next->second;
        observer();
    }
}

void Machine::addTimedDevice(TimedDevice& device) {
    timedDevices_.push_back(&device);
}

void Machine::removeTimedDevice(TimedDevice& device) {
    std::erase(timedDevices_, &device);
}

int Machine::addIdleObserver(std::function<void()> observer) {
    int id = nextObserverId_++;
    idleObservers_.emplace_back(id, std::move(observer));
    return id;
}

void Machine::removeIdleObserver(int id) {
    std::erase_if(idleObservers_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace pc
