#include "host/terminal/write_behind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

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
