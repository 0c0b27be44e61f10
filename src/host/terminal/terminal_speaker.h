#pragma once

#include <functional>

#include "pc/speaker.h"

namespace pc {

class TerminalSession;

// The PC speaker on a terminal. On a Linux virtual console that lets the
// process drive its speaker, each tone sounds at its own frequency for as
// long as the program keeps it on. Anywhere else a tone rings the terminal
// bell, at most once for a burst: a tone that starts within kBurstGap of
// the previous one rings no bell of its own.
class TerminalSpeaker : public SpeakerBackend {
  public:
    static constexpr Nanos kBurstGap = 250 * kMillisecond;

    // Rings through the session's terminal, or plays on its console.
    explicit TerminalSpeaker(TerminalSession& session);
    // For tests: where bells and console tones (hertz, 0 for silence) go;
    // playTone empty when there is no console speaker.
    TerminalSpeaker(std::function<void()> ringBell, std::function<void(double hertz)> playTone);
    ~TerminalSpeaker() override;

    void setTone(double hertz, Nanos at) override;
    bool playsTones() const { return static_cast<bool>(playTone_); }

  private:
    std::function<void()> ringBell_;
    std::function<void(double)> playTone_;
    Nanos lastToneStart_ = -kBurstGap;
    bool sounding_ = false;
};

}  // namespace pc
