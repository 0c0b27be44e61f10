#pragma once

#include "pc/clock.h"

namespace pc {

// Why the machine is waiting: for a key (the program polls or reads the
// keyboard) or only for time to pass (a tick or timer count).
enum class WaitReason { Time, Key };

// Where the machine sleeps when nothing can change before the next device
// event. Input sources (terminal, serial devices, ptys) deliver into the
// machine from inside waitUntil through their own callbacks.
class EventLoop {
  public:
    virtual ~EventLoop() = default;
    // Returns at the deadline, or earlier once some input has been delivered.
    virtual void waitUntil(Nanos deadline, WaitReason reason) = 0;
};

}  // namespace pc
