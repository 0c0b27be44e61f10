#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "pc/clock.h"

namespace pc {

// Why the machine is waiting: for a key (the program polls or reads the
// keyboard) or only for time to pass (a tick or timer count).
enum class WaitReason { Time, Key };

// Raised by a scripted event loop when a program waits for a key and the
// script has none left: it unwinds the program so a test can look at the result.
struct InputExhausted {};

// Where the machine sleeps when nothing can change before the next device
// event. Input sources (terminal, serial devices, ptys) deliver into the
// machine from inside waitUntil through their own callbacks.
class EventLoop {
  public:
    virtual ~EventLoop() = default;
    // Returns at the deadline, or earlier once some input has been delivered.
    virtual void waitUntil(Nanos deadline, WaitReason reason) = 0;
};

// The host loop: poll(2) on registered file descriptors against the real clock.
class PollEventLoop : public EventLoop {
  public:
    explicit PollEventLoop(const Clock& clock) : clock_(clock) {}
    using Handler = std::function<void()>;
    // Calls onReadable whenever fd is readable (or has hung up).
    int addReader(int fd, Handler onReadable);
    void removeReader(int id);
    // Makes the current or the next waitUntil return at once (signal-safe).
    void wake();
    void waitUntil(Nanos deadline, WaitReason reason) override;

  private:
    struct Reader {
        int id;
        int fd;
        Handler onReadable;
    };
    const Clock& clock_;
    std::vector<Reader> readers_;
    int nextId_ = 1;
    int wakePipe_[2] = {-1, -1};
    void ensureWakePipe();
};

// A scripted input for the virtual loop: says when it wants to fire.
class VirtualInput {
  public:
    virtual ~VirtualInput() = default;
    // The machine time at which this input fires next, given that the machine
    // waits for `reason` since `now`; kNever when it has nothing for this wait.
    virtual Nanos due(Nanos now, WaitReason reason) = 0;
    virtual void fire() = 0;
    // True when the input has nothing left to deliver, ever.
    virtual bool exhausted() const = 0;
};

// The test loop: jumps a virtual clock from event to event.
class VirtualEventLoop : public EventLoop {
  public:
    explicit VirtualEventLoop(VirtualClock& clock) : clock_(clock) {}
    void addInput(VirtualInput* input) { inputs_.push_back(input); }
    void waitUntil(Nanos deadline, WaitReason reason) override;
    VirtualClock& clock() { return clock_; }

  private:
    VirtualClock& clock_;
    std::vector<VirtualInput*> inputs_;
};

}  // namespace pc
