/*
 * Passes one fixed pitch and length to Sound, so callers need no settings.
 */
#include "setup/beep_tone.h"

#include "console/sound.h"

namespace nuv {

namespace {
constexpr uint16_t kBeepHertz = 500;
constexpr int16_t kBeepTicks = 2;
}  // namespace

void BeepTone(pc::Machine& machine) {
    Sound(machine, kBeepHertz, kBeepTicks);
}

}  // namespace nuv
