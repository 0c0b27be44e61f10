#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "pc/clock.h"
#include "pc/display_adapter.h"
#include "pc/event_loop.h"
#include "pc/far_ptr.h"
#include "pc/io_bus.h"
#include "pc/keyboard_controller.h"
#include "pc/memory.h"
#include "pc/output_sink.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/registers.h"
#include "pc/speaker.h"
#include "pc/system_control_port.h"
#include "pc/timed_device.h"

namespace pc {

// An interrupt handler: C++ code bound to a segment:offset in machine memory.
using InterruptHandler = std::function<void(Registers&)>;

// Timer ticks that only count. While the code that takes IRQ 0 does nothing
// for a while but count ticks in its own state (the BIOS's tick count, and the
// counters of tick hooks that forecast their quiet ticks), an idle machine need
// not wake for each tick: it sleeps until the first tick that may do more and
// applies the ticks slept through at once on waking, so every reader of a
// count sees what it would have seen.
class QuietTicks {
  public:
    static constexpr uint64_t kAlways = UINT64_MAX;
    virtual ~QuietTicks() = default;
    // How many of the coming ticks only count: kAlways for all, 0 when the
    // next one may do more.
    virtual uint64_t quietTicksAhead() const = 0;
    // Counts that many quiet ticks at once (no more than quietTicksAhead()).
    virtual void applyTicks(uint64_t ticks) = 0;
};

// What a user-tick hook of ours (code on 1Ch) tells the machine about the
// ticks ahead of it: how many it will take changing nothing but its own
// counter, and how to take that many at once. A hook that passes the tick on
// counts the code it passes it to in its forecast.
struct TickForecast {
    std::function<uint64_t()> quietTicksAhead;
    std::function<void(uint64_t)> applyTicks;
};

// What the machine is connected to on the host side.
struct MachineBackends {
    Clock& clock;
    EventLoop& events;
    SpeakerBackend& speaker;
    OutputSink& standardOutput;
};

struct MachineConfig {
    AdapterKind adapter = AdapterKind::VgaColor;
    int rows = 25;
    int columns = 80;
};

// The PC: memory, the I/O bus and the chips on it, the CPU's interrupt flag
// and interrupt dispatch through the vector table. The system's code runs as
// ordinary C++ that touches the machine through in/out, peek/poke and INT;
// each of those touches is where pending hardware interrupts are delivered.
class Machine {
  public:
    Machine(MachineBackends backends, MachineConfig config);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const MachineConfig& config() const { return config_; }
    Memory& memory() { return memory_; }
    IoBus& io() { return io_; }
    Pic& pic() { return pic_; }
    Pit& pit() { return pit_; }
    KeyboardController& keyboard() { return keyboard_; }
    DisplayAdapter& display() { return display_; }
    SystemControlPort& systemControl() { return systemControl_; }
    // The machine's time, which devices and the system's code see.
    Clock& clock() { return clock_; }
    EventLoop& events() { return backends_.events; }
    OutputSink& standardOutput() { return backends_.standardOutput; }
    Nanos now() const { return clock_.now(); }

    // --- The CPU side, for the system's code ---
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);
    uint16_t inWord(uint16_t port);
    uint8_t peek8(FarPtr at);
    uint16_t peek16(FarPtr at);
    uint32_t peek32(FarPtr at);
    void poke8(FarPtr at, uint8_t value);
    void poke16(FarPtr at, uint16_t value);
    void poke32(FarPtr at, uint32_t value);
    // Block copies between machine memory and the host (a DOS transfer buffer).
    void peekBlock(FarPtr at, std::span<uint8_t> out);
    void pokeBlock(FarPtr at, std::span<const uint8_t> bytes);
    void cli() { interruptsEnabled_ = false; }
    void sti();
    bool interruptsEnabled() const { return interruptsEnabled_; }

    // --- Interrupts ---
    FarPtr vector(uint8_t number) const;
    void setVector(uint8_t number, FarPtr target);
    // INT n: through the vector table, with the interrupt flag cleared.
    void interrupt(uint8_t number, Registers& regs);
    // PUSHF + CALL FAR: run the handler at target as an interrupt would.
    void callAsInterrupt(FarPtr target, Registers& regs);
    // JMP FAR from inside a handler: the handler at target finishes the interrupt.
    void jumpTo(FarPtr target, Registers& regs);
    // Code at an address: a handler that INT, a call or a jump can reach.
    void bindHandler(FarPtr at, InterruptHandler handler, std::string name = {});
    // A tick hook whose quiet ticks the machine may sleep through.
    void bindTickHook(FarPtr at, InterruptHandler handler, TickForecast forecast,
                      std::string name = {});
    // The forecast of the tick hook at an address; null for any other code.
    const TickForecast* tickForecastAt(FarPtr at) const;
    void unbindHandler(FarPtr at);
    bool hasHandler(FarPtr at) const;
    std::string handlerName(FarPtr at) const;

    // --- Time and waiting ---
    // Brings devices up to the present and delivers pending interrupts.
    void service();
    // Called where code polls state that only an event can change (the tick
    // count, key-ready, a timer count): after a few polls with nothing
    // happening, the machine sleeps until the next event.
    void idlePoll(WaitReason reason, Nanos hint = kNever);
    // Sleeps until the next device event or host input.
    void waitForEvent(WaitReason reason, Nanos hint = kNever);
    void setQuietTicks(QuietTicks* quietTicks) { quietTicks_ = quietTicks; }
    void addTimedDevice(TimedDevice& device);
    void removeTimedDevice(TimedDevice& device);
    // Observers run before the machine sleeps (the console renders there).
    int addIdleObserver(std::function<void()> observer);
    void removeIdleObserver(int id);
    // Moves whenever anything is written to machine memory (Memory's write
    // generation); renderers use it to skip unchanged frames.
    uint64_t memoryWrites() const { return memory_.writeGeneration(); }

    static constexpr int kIdleStreakBeforeWait = 8;

  private:
    void beforeRead(uint32_t linear);
    void runIdleObservers();
    uint64_t ticksToSleepThrough() const;
    void deliverInterrupts();
    void runHandler(FarPtr target, Registers& regs);
    void updateSpeaker();

    MachineBackends backends_;
    MachineConfig config_;
    MachineClock clock_;
    Memory memory_;
    IoBus io_;
    Pic pic_;
    Pit pit_;
    KeyboardController keyboard_;
    DisplayAdapter display_;
    SystemControlPort systemControl_;

    bool interruptsEnabled_ = true;
    bool delivering_ = false;
    int idleStreak_ = 0;
    // The streak of polls that led to a sleep included a read of the time.
    bool streakWatchesTime_ = false;
    QuietTicks* quietTicks_ = nullptr;
    // While the machine wakes from sleeping through quiet ticks, channel 0's
    // requests are counted here instead of being taken one by one.
    bool absorbingTicks_ = false;
    uint64_t absorbedTicks_ = 0;
    uint64_t idleGeneration_ = 0;  // the memory write generation at the last idle poll
    int pendingTicks_ = 0;
    double speakerHertz_ = 0;

    struct BoundHandler {
        InterruptHandler handler;
        std::string name;
        TickForecast forecast;
    };
    std::unordered_map<uint32_t, BoundHandler> handlers_;
    std::vector<TimedDevice*> timedDevices_;
    std::vector<std::pair<int, std::function<void()>>> idleObservers_;
    int nextObserverId_ = 1;
};

}  // namespace pc
