/*
 * Turns tone changes into a list: repeating the sounding pitch extends it, silence only closes it.
 */
#include "virtual/recording_speaker.h"

namespace pc {

void RecordingSpeaker::setTone(double hertz, Nanos at) {
    if (!tones_.empty() && tones_.back().end == kNever) {
        if (tones_.back().hertz == hertz) return;
        tones_.back().end = at;
    }
    if (hertz > 0) tones_.push_back({hertz, at, kNever});
}

}  // namespace pc
