#include "host/session/session_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <thread>

namespace {

using pc::SessionAnswer;

struct ServerRig {
    pc::RealClock clock;
    pc::PollEventLoop events{clock};
    std::unique_ptr<pc::SessionServer> server = pc::SessionServer::listen(events);

    // Runs the event loop until a request comes or the time is up.
    std::optional<pc::SessionServer::Request> awaitRequest(pc::Nanos within = 3 * pc::kSecond) {
        pc::Nanos deadline = clock.now() + within;
        while (clock.now() < deadline) {
            if (auto r = server->takeRequest()) return r;
            events.waitUntil(clock.now() + 20 * pc::kMillisecond, pc::WaitReason::Time);
        }
        return std::nullopt;
    }
};

int connectRaw(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

std::string readAll(int fd) {
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

TEST(SessionSocket, RequestAndAnswerRoundTrip) {
    ServerRig rig;
    ASSERT_TRUE(rig.server);
    struct stat st {};
    std::string directory = rig.server->path().substr(0, rig.server->path().rfind('/'));
    ASSERT_EQ(::stat(directory.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    auto client =
        std::async(std::launch::async, [&] { return pc::askSession(rig.server->path(), "/U\tx"); });
    auto request = rig.awaitRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->tail, "/U x");  // a tail is one line of text
    rig.server->reply(*request, "NUVr Unloaded\r\n", 0);
    SessionAnswer answer = client.get();
    EXPECT_EQ(answer.status, SessionAnswer::Status::Done);
    EXPECT_EQ(answer.output, "NUVr Unloaded\r\n");
    EXPECT_EQ(answer.exitCode, 0);
}

TEST(SessionSocket, GarbageAndOtherVersionsAreTurnedAwayAndTheServerCarriesOn) {
    ServerRig rig;
    ASSERT_TRUE(rig.server);
    const std::string bad[] = {"GET / HTTP/1.0\r\n\r\n", "NUVR 0\n3\nabc", "NUVR 1\n999\n",
                               "NUVR 1\nxyz\n", "NUVR 1\n2\nabcdef"};
    for (const std::string& request : bad) {
        int fd = connectRaw(rig.server->path());
        ASSERT_EQ(::send(fd, request.data(), request.size(), 0),
                  static_cast<ssize_t>(request.size()));
        auto none = rig.awaitRequest(200 * pc::kMillisecond);
        EXPECT_FALSE(none) << request;
        ::shutdown(fd, SHUT_WR);
        EXPECT_EQ(readAll(fd), "NUVR 1\n") << request;
        ::close(fd);
    }
    // A client that connects and says nothing is dropped in time.
    int silent = connectRaw(rig.server->path());
    EXPECT_FALSE(rig.awaitRequest(100 * pc::kMillisecond));
    rig.server->expire(rig.clock.now() + pc::SessionServer::kRequestTimeout + pc::kSecond);
    EXPECT_EQ(readAll(silent), "");
    ::close(silent);

    auto client =
        std::async(std::launch::async, [&] { return pc::askSession(rig.server->path(), ""); });
    auto request = rig.awaitRequest();
    ASSERT_TRUE(request);
    rig.server->reply(*request, "ok", 3);
    EXPECT_EQ(client.get().exitCode, 3);
}

// Found by the fuzz harness: a length with many leading zeros was taken
// in one piece but turned away while it was still arriving.
TEST(SessionSocket, ARequestIsJudgedTheSameWholeOrInPieces) {
    const std::string request = "NUVR 1\n" + std::string(16, '0') + "\n";
    for (size_t n = 0; n <= request.size(); ++n) {
        bool malformed = false;
        std::optional<std::string> tail = pc::parseSessionRequest(request.substr(0, n), malformed);
        EXPECT_FALSE(tail.has_value()) << n;
        // Turned away once a thirteenth digit arrives, newline or not.
        EXPECT_EQ(malformed, n > 7 + 12) << n;
    }
    bool malformed = false;
    EXPECT_EQ(pc::parseSessionRequest("NUVR 1\n005\nhello", malformed), "hello");
    EXPECT_FALSE(malformed);
}

TEST(SessionSocket, NoSessionWhereTheSocketIsGoneOrSpeaksAnotherVersion) {
    EXPECT_EQ(pc::askSession("/nonexistent/nuv/session", "").status,
              SessionAnswer::Status::NoSession);
    EXPECT_EQ(pc::askSession("", "").status, SessionAnswer::Status::NoSession);

    // A server of another version.
    char dir[] = "/tmp/nuv-test-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    std::string path = std::string(dir) + "/s";
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::thread other([&] {
        int fd = ::accept(listener, nullptr, nullptr);
        const std::string reply = "NUVR 2\n5\nhello0\n";
        ::send(fd, reply.data(), reply.size(), 0);
        ::close(fd);
    });
    EXPECT_EQ(pc::askSession(path, "").status, SessionAnswer::Status::NoSession);
    other.join();
    ::close(listener);
    ::unlink(path.c_str());
    ::rmdir(dir);
}

}  // namespace
