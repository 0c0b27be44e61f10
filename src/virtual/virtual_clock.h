#pragma once

#include <cstdint>

#include "pc/clock.h"

namespace pc {

// A clock that only moves when told to. Tests and the virtual event loop step it.
class VirtualClock : public Clock {
  public:
    explicit VirtualClock(WallTime start = {1999, 12, 31, 12, 0, 0, 0, 5});
    Nanos now() const override { return now_; }
    WallTime wallTimeAt(Nanos t) const override;
    void advanceTo(Nanos t) {
        if (t > now_) now_ = t;
    }
    void advance(Nanos d) { advanceTo(now_ + d); }
    void setStart(WallTime start);

  private:
    Nanos now_ = 0;
    int64_t startSeconds_ = 0;  // seconds since 1970 of the start time, as if UTC
    int startHundredths_ = 0;
};

}  // namespace pc
