/*
 * Maps machine time onto a calendar date from a settable start.
 */
#include "virtual/virtual_clock.h"

namespace pc {

VirtualClock::VirtualClock(WallTime start) {
    setStart(start);
}

void VirtualClock::setStart(WallTime start) {
    startSeconds_ = daysFromCivil(start.year, start.month, start.day) * 86400 + start.hour * 3600 +
                    start.minute * 60 + start.second;
    startHundredths_ = start.hundredths;
}

WallTime VirtualClock::wallTimeAt(Nanos t) const {
    // 10,000,000 ns are one hundredth: a start at 50 hundredths plus 600 ms gives 110, so one
    // second carries.
    int64_t centis = startHundredths_ + t / 10'000'000;
    return civilFromSeconds(startSeconds_ + centis / 100, static_cast<int>(centis % 100));
}

}  // namespace pc
