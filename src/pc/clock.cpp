#include "pc/clock.h"

#include <algorithm>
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

int64_t daysFromCivil(int year, int month, int day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

WallTime civilFromSeconds(int64_t secs, int hundredths) {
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

RealClock::RealClock() : originSteady_(steadyNanos()) {}

Nanos RealClock::now() const {
    return steadyNanos() - originSteady_;
}

WallTime RealClock::wallTimeAt(Nanos t) const {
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
    w.hundredths = static_cast<int>(ns % kSecond / 10'000'000);
    w.dayOfWeek = local.tm_wday;
    return w;
}

void MachineClock::wokeFor(Nanos deadline) {
    Nanos host = host_.now();
    lag_ = deadline != kNever && host >= deadline ? std::min(host - deadline, kMaxLag) : 0;
}

VirtualClock::VirtualClock(WallTime start) {
    setStart(start);
}

void VirtualClock::setStart(WallTime start) {
    startSeconds_ = daysFromCivil(start.year, start.month, start.day) * 86400 + start.hour * 3600 +
                    start.minute * 60 + start.second;
    startHundredths_ = start.hundredths;
}

WallTime VirtualClock::wallTimeAt(Nanos t) const {
    int64_t centis = startHundredths_ + t / 10'000'000;
    return civilFromSeconds(startSeconds_ + centis / 100, static_cast<int>(centis % 100));
}

}  // namespace pc
