#pragma once

#include <vector>

#include "pc/event_loop.h"
#include "virtual/virtual_clock.h"

namespace pc {

// Raised by a scripted event loop when a program waits for a key and the
// script has none left: it unwinds the program so a test can look at the result.
struct InputExhausted {};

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
    // How often the machine has waited: an idle one that sleeps through
    // ticks waits seldom.
    int waits() const { return waits_; }

  private:
    VirtualClock& clock_;
    int waits_ = 0;
    std::vector<VirtualInput*> inputs_;
};

}  // namespace pc
