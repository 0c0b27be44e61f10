#include "host/session/pty_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

using pc::PtyProcess;

// A program that cannot be run is told at once, with the reason, instead of
// a process that starts and ends straight away without a word.
TEST(PtyProcess, AProgramThatCannotRunIsRefusedWithItsReason) {
    struct Case {
        const char* program;
        int error;
    };
    const Case cases[] = {
        {"/nonexistent/shell", ENOENT},
        {"no-such-program-anywhere", ENOENT},
        {"/etc", EACCES},
    };
    for (const Case& c : cases) {
        PtyProcess::Options options;
        options.argv = {c.program};
        errno = 0;
        std::unique_ptr<PtyProcess> process = PtyProcess::start(options);
        EXPECT_EQ(process, nullptr) << c.program;
        EXPECT_EQ(errno, c.error) << c.program;
    }
}

TEST(PtyProcess, AProgramThatRunsEndsWithItsStatus) {
    PtyProcess::Options options;
    options.argv = {"/bin/sh", "-c", "exit 3"};
    std::unique_ptr<PtyProcess> process = PtyProcess::start(options);
    ASSERT_NE(process, nullptr);
    for (int i = 0; i < 500 && !process->reap(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(process->reap());
    EXPECT_TRUE(WIFEXITED(process->exitStatus()));
    EXPECT_EQ(WEXITSTATUS(process->exitStatus()), 3);
}

// The end of the program can be waited for with poll, as the session's
// event loop does, instead of asking after it at every pause of its output.
TEST(PtyProcess, ItsEndMakesTheExitDescriptorReadable) {
    PtyProcess::Options options;
    options.argv = {"/bin/sh", "-c", "read line; exit 4"};
    std::unique_ptr<PtyProcess> process = PtyProcess::start(options);
    ASSERT_NE(process, nullptr);
    ASSERT_GE(process->exitFd(), 0);
    pollfd exit{process->exitFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&exit, 1, 100), 0);
    EXPECT_FALSE(process->reap());
    ASSERT_EQ(::write(process->fd(), "\r", 1), 1);
    EXPECT_EQ(::poll(&exit, 1, 5000), 1);
    ASSERT_TRUE(process->reap());
    EXPECT_EQ(WEXITSTATUS(process->exitStatus()), 4);
}

}  // namespace
