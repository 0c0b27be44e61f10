/*
 * Converts between calendar dates and day counts, and keeps machine time behind host time by lag_.
 * A wake-up sets lag_ afresh and finished device work adds to it, within caps, so now() barely
 * moves across that work. Begin and end calls must pair up, and a pause must be resumed with the
 * nesting it returned.
 */
#include "pc/clock.h"

#include <algorithm>

namespace pc {

int64_t daysFromCivil(int year, int month, int day) {
    // Years count from March here, so a leap day comes last: 1 January 1970 becomes year 1969 with
    // doy 306 and gives day 0.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

WallTime civilFromSeconds(int64_t secs, int hundredths) {
    // Rounds down for times before 1970: secs = -1 gives day -1 and rem 86399, which is 23:59:59.
    int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    int64_t rem = secs - days * 86400;
    WallTime w;
    w.hour = static_cast<int>(rem / 3600);
    w.minute = static_cast<int>(rem / 60 % 60);
    w.second = static_cast<int>(rem % 60);
    w.hundredths = hundredths;
    w.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    w.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    w.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    w.year = static_cast<int>(yoe + era * 400 + (w.month <= 2));
    return w;
}

void MachineClock::wokeFor(Nanos deadline) {
    Nanos host = host_.now();
    lag_ = deadline != kNever && host >= deadline ? std::min(host - deadline, kMaxLag) : 0;
    deviceHeld_ = 0;
}

void MachineClock::beginDeviceWork() {
    if (deviceWork_++ == 0) deviceWorkFrom_ = host_.now();
}

void MachineClock::endDeviceWork() {
    if (--deviceWork_ > 0) return;
    // Work gets what is left of the cap: after 0.3 ms, another 0.4 ms holds back just 0.2 ms.
    Nanos held = std::min(host_.now() - deviceWorkFrom_, kMaxDeviceHold - deviceHeld_);
    deviceHeld_ += held;
    lag_ = std::min(lag_ + held, kMaxLag);
}

int MachineClock::pauseDeviceWork() {
    int nesting = deviceWork_;
    if (nesting > 0) {
        // One call then closes any depth of nesting and books the work done so far.
        deviceWork_ = 1;
        endDeviceWork();
    }
    return nesting;
}

void MachineClock::resumeDeviceWork(int nesting) {
    if (nesting == 0) return;
    deviceWork_ = nesting;
    deviceWorkFrom_ = host_.now();
}

}  // namespace pc
