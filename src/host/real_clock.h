#pragma once

#include <cstdint>

#include "pc/clock.h"

namespace pc {

// Host clock: the monotonic clock for machine time, the system clock for the date.
class RealClock : public Clock {
  public:
    RealClock();
    Nanos now() const override;
    WallTime wallTimeAt(Nanos t) const override;

  private:
    int64_t originSteady_;
};

}  // namespace pc
