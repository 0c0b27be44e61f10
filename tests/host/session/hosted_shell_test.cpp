#include "host/session/hosted_shell.h"

#include <gtest/gtest.h>

#include "support/bios_machine.h"

namespace {

// Keys wait for a program that does not take them, and then a window of
// the machine's own comes up: the program's rounds, which would try again,
// no longer run.
TEST(HostedShellRetry, ARetryThatCameDueLetsTheIdleMachineSleep) {
    nuvtest::BiosMachine rig;
    pc::RetryTimer retry;
    rig.machine.addTimedDevice(retry);
    const pc::Nanos start = rig.clock.now();
    retry.startFrom(start);
    for (int i = 0; i < 5; ++i) rig.machine.waitForEvent(pc::WaitReason::Time, start + pc::kSecond);
    // Woken once for the retry; the waits after it sleep on.
    EXPECT_GT(rig.clock.now(), start + 2 * pc::RetryTimer::kInterval);
    rig.machine.removeTimedDevice(retry);
}

}  // namespace
