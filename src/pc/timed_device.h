#pragma once

#include "pc/clock.h"

namespace pc {

// A device whose state moves with time. The machine brings every timed device
// up to the present before it lets code see the hardware, and sleeps no
// longer than the earliest nextEventTime when nothing else can happen.
class TimedDevice {
  public:
    virtual ~TimedDevice() = default;
    virtual void advanceTo(Nanos now) = 0;
    virtual Nanos nextEventTime() const = 0;
};

}  // namespace pc
