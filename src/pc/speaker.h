#pragma once

#include "pc/clock.h"

namespace pc {

// Where the PC speaker's sound goes. The machine reports every change of the
// tone: a frequency in hertz, or 0 for silence.
class SpeakerBackend {
  public:
    virtual ~SpeakerBackend() = default;
    virtual void setTone(double hertz, Nanos at) = 0;
};

class SilentSpeaker : public SpeakerBackend {
  public:
    void setTone(double, Nanos) override {}
};

}  // namespace pc
