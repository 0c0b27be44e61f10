#pragma once

#include <vector>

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

// Records every tone with its start and end, for tests.
class RecordingSpeaker : public SpeakerBackend {
  public:
    struct Tone {
        double hertz;
        Nanos start;
        Nanos end;  // kNever while still sounding
        Nanos duration() const { return end - start; }
    };
    void setTone(double hertz, Nanos at) override;
    const std::vector<Tone>& tones() const { return tones_; }
    void clear() { tones_.clear(); }

  private:
    std::vector<Tone> tones_;
};

}  // namespace pc
