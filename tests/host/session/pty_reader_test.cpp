#include "host/session/pty_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A pipe stands for the pty: the reader needs only a non-blocking descriptor.
class PtyReaderTest : public ::testing::Test {
  protected:
    PtyReaderTest() {
        EXPECT_EQ(::pipe2(pipe_, O_CLOEXEC), 0);
        ::fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
    }
    ~PtyReaderTest() override {
        for (int end : pipe_)
            if (end >= 0) ::close(end);
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(::write(pipe_[1], bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    void closeWriter() {
        ::close(pipe_[1]);
        pipe_[1] = -1;
    }
    // What the reader has, once its descriptor says so (or after a while).
    static std::string takeWhenReady(pc::PtyReader& reader) {
        pollfd p{reader.readyFd(), POLLIN, 0};
        ::poll(&p, 1, 5000);
        reader.acknowledge();
        std::string out;
        reader.take([&](std::string_view bytes) { out.append(bytes); });
        return out;
    }

    int pipe_[2] = {-1, -1};
};

TEST_F(PtyReaderTest, EverythingArrivesInOrderAndThenTheEnd) {
    pc::PtyReader reader(pipe_[0], 4096);
    std::string expected;
    for (int i = 0; i < 20000; ++i) expected += std::to_string(i) + ",";
    std::thread writer([&] {
        for (size_t at = 0; at < expected.size(); at += 1000) send(expected.substr(at, 1000));
        closeWriter();
    });
    std::string got;
    for (int i = 0; i < 100000 && !reader.ended(); ++i) got += takeWhenReady(reader);
    writer.join();
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(reader.ended());
}

// While output floods the reader tells of it only now and then; a few
// bytes with nothing after them (an echo, a prompt) are told at once.
TEST_F(PtyReaderTest, AFewBytesWithNothingAfterThemAreToldAtOnce) {
    pc::PtyReader reader(pipe_[0], 128 * 1024);
    for (const char* bytes : {"x", "$ ", "a line\r\n"}) {
        send(bytes);
        pollfd p{reader.readyFd(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1) << bytes;
        reader.acknowledge();
        std::string got;
        reader.take([&](std::string_view taken) { got.append(taken); });
        EXPECT_EQ(got, bytes);
    }
}

TEST_F(PtyReaderTest, PausedOrFullItLeavesTheBytesWithTheSender) {
    pc::PtyReader reader(pipe_[0], 1000);
    send("first");
    EXPECT_EQ(takeWhenReady(reader), "first");
    // Paused while it waits for more.
    std::this_thread::sleep_for(50ms);
    reader.pause(true);
    send("while paused");
    std::this_thread::sleep_for(100ms);
    std::string got;
    reader.take([&](std::string_view bytes) { got.append(bytes); });
    EXPECT_EQ(got, "");
    reader.pause(false);
    EXPECT_EQ(takeWhenReady(reader), "while paused");

    // 1500 held, more than the limit: the next bytes wait in the pipe.
    send(std::string(1500, 'a'));
    pollfd ready{reader.readyFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 5000), 1);
    reader.acknowledge();
    send(std::string(700, 'b'));
    std::this_thread::sleep_for(100ms);
    reader.take([&](std::string_view bytes) { got.append(bytes); });
    EXPECT_EQ(got, std::string(1500, 'a'));
    EXPECT_EQ(takeWhenReady(reader), std::string(700, 'b'));
}

}  // namespace
