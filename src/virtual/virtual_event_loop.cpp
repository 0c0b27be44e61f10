/*
 * Runs each wait by firing at most one input, the earliest due by the deadline, after moving the
 * clock to it.
 */
#include "virtual/virtual_event_loop.h"

#include <algorithm>

namespace pc {

void VirtualEventLoop::waitUntil(Nanos deadline, WaitReason reason) {
    ++waits_;
    Nanos now = clock_.now();
    VirtualInput* next = nullptr;
    Nanos nextDue = kNever;
    for (VirtualInput* input : inputs_) {
        Nanos d = input->due(now, reason);
        // On a tie the input added first wins, and kNever is never picked.
        if (d < nextDue) {
            nextDue = d;
            next = input;
        }
    }
    if (next && nextDue <= deadline) {
        clock_.advanceTo(nextDue);
        next->fire();
        return;
    }
    // Thrown even when the key wait has a deadline.
    if (reason == WaitReason::Key &&
        std::all_of(inputs_.begin(), inputs_.end(),
                    [](VirtualInput* input) { return input->exhausted(); })) {
        throw InputExhausted{};
    }
    if (deadline != kNever) clock_.advanceTo(deadline);
}

}  // namespace pc
