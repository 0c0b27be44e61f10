#include "host/terminal/write_behind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

std::string readAll(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

TEST(WriteBehind, EverythingArrivesInOrderThroughASlowReader) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string expected;
    std::string got;
    // The pipe holds less than is written, so the writer waits for the reader.
    std::thread reader([&] { got = readAll(ends[0]); });
    {
        pc::WriteBehind behind(ends[1], 1000);
        for (int i = 0; i < 20000; ++i) {
            std::string piece = std::to_string(i) + ",";
            expected += piece;
            behind.write(piece);
        }
        behind.flush();
    }
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(got, expected);
}

// Bytes written "soon" go out at the latest at a push, a plain write or
// the end, in order with what is written otherwise.
TEST(WriteBehind, BytesWrittenSoonGoOutAtAPushInOrder) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    auto waitFor = [&](const std::string& want) {
        std::string got;
        for (int i = 0; i < 500 && got.size() < want.size(); ++i) {
            char buf[256];
            ssize_t n = ::read(ends[0], buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
            if (got.size() < want.size())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return got;
    };
    {
        pc::WriteBehind behind(ends[1]);
        behind.write("start ");
        EXPECT_EQ(waitFor("start "), "start ");
        // The thread waits again: what comes in small pieces waits for the push.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        behind.writeSoon("one ");
        behind.writeSoon("two ");
        behind.push();
        EXPECT_EQ(waitFor("one two "), "one two ");
        behind.writeSoon("three ");
        behind.write("four ");
        EXPECT_EQ(waitFor("three four "), "three four ");
        behind.writeSoon("five");
    }
    // Stopping writes what waits.
    EXPECT_EQ(waitFor("five"), "five");
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(WriteBehind, AGoneReaderNeitherBlocksNorCrashes) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    auto before = ::signal(SIGPIPE, SIG_IGN);
    {
        pc::WriteBehind behind(ends[1], 100);
        for (int i = 0; i < 1000; ++i) behind.write(std::string(64, 'x'));
        behind.flush();
    }
    ::close(ends[1]);
    ::signal(SIGPIPE, before);
}

}  // namespace
