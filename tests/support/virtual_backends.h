#pragma once

// What a test machine runs on: a virtual clock and its event loop, a
// recording speaker and captured standard output.

#include "pc/clock.h"
#include "pc/event_loop.h"
#include "pc/machine.h"
#include "pc/output_sink.h"
#include "pc/speaker.h"
#include "virtual/captured_output.h"
#include "virtual/recording_speaker.h"
#include "virtual/virtual_clock.h"
#include "virtual/virtual_event_loop.h"

namespace nuvtest {

struct VirtualBackends {
    VirtualBackends() = default;
    explicit VirtualBackends(pc::WallTime start) : clock(start) {}
    VirtualBackends(const VirtualBackends&) = delete;
    VirtualBackends& operator=(const VirtualBackends&) = delete;

    pc::MachineBackends machineBackends() { return {clock, events, speaker, output}; }

    pc::VirtualClock clock;
    pc::VirtualEventLoop events{clock};
    pc::RecordingSpeaker speaker;
    pc::CapturedOutput output;
};

}  // namespace nuvtest
