/*
 * Counts machine time in nanoseconds from the clock's construction, and turns such a time into a
 * local date by its distance from the present.
 */
#include "host/real_clock.h"

#include <chrono>
#include <ctime>

namespace pc {

namespace {
int64_t steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

RealClock::RealClock() : originSteady_(steadyNanos()) {}

Nanos RealClock::now() const {
    return steadyNanos() - originSteady_;
}

WallTime RealClock::wallTimeAt(Nanos t) const {
    // A t two seconds ago gives the system time minus two seconds; a future t is added.
    auto sys = std::chrono::system_clock::now() - std::chrono::nanoseconds(now() - t);
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ns / kSecond);
    std::tm local{};
    localtime_r(&secs, &local);
    WallTime w;
    w.year = local.tm_year + 1900;
    w.month = local.tm_mon + 1;
    w.day = local.tm_mday;
    w.hour = local.tm_hour;
    w.minute = local.tm_min;
    w.second = local.tm_sec;
    // Hundredths are 10 ms units: a remainder of 234,567,890 ns gives 23.
    w.hundredths = static_cast<int>(ns % kSecond / 10'000'000);
    w.dayOfWeek = local.tm_wday;
    return w;
}

}  // namespace pc
