#pragma once

#include <vector>

#include "pc/speaker.h"

namespace pc {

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
