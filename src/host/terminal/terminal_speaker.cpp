/*
 * Plays the PC speaker either as console tones or as terminal bells. The session constructor
 * settles which by a trial ioctl, and setTone() follows that choice by whether playTone_ is set.
 * The bell lambda keeps a reference to the session, so the session must outlive the speaker.
 */
#include "host/terminal/terminal_speaker.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include <algorithm>

#include "host/terminal/terminal_session.h"
#include "pc/pit.h"

namespace pc {

namespace {

// KIOCSOUND takes the divisor of the PC timer's input clock.
long consoleDivisor(double hertz) {
    if (hertz <= 0) return 0;
    // Adding 0.5 rounds to the nearest divisor; the clamp keeps a very high tone from reaching 0,
    // which would mean silence.
    long divisor = static_cast<long>(Pit::kInputHz / hertz + 0.5);
    return std::clamp(divisor, 1L, 65535L);
}

}  // namespace

TerminalSpeaker::TerminalSpeaker(TerminalSession& session) {
    std::string bell = session.capabilities().bell.empty() ? "\a" : session.capabilities().bell;
    ringBell_ = [&session, bell] { session.write(bell); };
    // The kernel lets only the console's own user (or a privileged one) use its speaker.
    if (session.linuxConsole() && ::ioctl(session.fd(), KIOCSOUND, 0) == 0) {
        int fd = session.fd();
        playTone_ = [fd](double hertz) { ::ioctl(fd, KIOCSOUND, consoleDivisor(hertz)); };
    }
}

TerminalSpeaker::TerminalSpeaker(std::function<void()> ringBell,
                                 std::function<void(double hertz)> playTone)
    : ringBell_(std::move(ringBell)), playTone_(std::move(playTone)) {}

TerminalSpeaker::~TerminalSpeaker() {
    if (sounding_ && playTone_) playTone_(0);
}

void TerminalSpeaker::setTone(double hertz, Nanos at) {
    if (playTone_) {
        playTone_(hertz);
        sounding_ = hertz > 0;
        return;
    }
    if (hertz <= 0) {
        sounding_ = false;
        return;
    }
    // The gap runs from the last tone's start, rung or not: starts at 0, 200 and 400 ms ring once.
    if (!sounding_ && at - lastToneStart_ >= kBurstGap && ringBell_) ringBell_();
    if (!sounding_) lastToneStart_ = at;
    sounding_ = true;
}

}  // namespace pc
