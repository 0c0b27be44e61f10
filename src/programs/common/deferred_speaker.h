#pragma once

#include "pc/speaker.h"

namespace nuv {

// The speaker a host program's machine is built with: silent until the
// terminal is ours, then the terminal's bell or tone.
class DeferredSpeaker : public pc::SpeakerBackend {
  public:
    void setTone(double hertz, pc::Nanos at) override {
        if (target_) target_->setTone(hertz, at);
    }
    void attach(pc::SpeakerBackend* target) { target_ = target; }

  private:
    pc::SpeakerBackend* target_ = nullptr;
};

}  // namespace nuv
