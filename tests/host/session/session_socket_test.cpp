/*
 * Runs the session server and its clients against each other over real Unix-domain sockets. The
 * server works on the test's own thread, inside the event loop that awaitRequest turns, while a
 * blocking askSession runs on a second thread or a forked child plays the peer. An exchange has a
 * fixed order: start the client, await the request, reply, then collect the client's result. Raw
 * sockets carry hand-written bytes where the real client would not send them. Tests about
 * directories set the environment before they build a rig, because the rig listens as it is
 * constructed.
 */
#include "host/session/session_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "support/scoped_environment.h"

namespace {

using pc::SessionAnswer;

// The order of the members matters: the loop is given the clock and the server the loop, and
// destruction runs in reverse, so the server goes first. listen can give back null, which is why
// tests assert on server before they use it.
struct ServerRig {
    pc::RealClock clock;
    pc::PollEventLoop events{clock};
    std::unique_ptr<pc::SessionServer> server = pc::SessionServer::listen(events);

    // Runs the event loop until a request comes or the time is up.
    std::optional<pc::SessionServer::Request> awaitRequest(pc::Nanos within = 3 * pc::kSecond) {
        pc::Nanos deadline = clock.now() + within;
        while (clock.now() < deadline) {
            // The server is asked before each wait, so a request that is already there is returned
            // without delay.
            if (auto r = server->takeRequest()) return r;
            // The wait is cut into slices of at most 20 ms, so that a deadline of 200 ms is
            // noticed soon after it passes even when nothing happens on the socket.
            events.waitUntil(clock.now() + 20 * pc::kMillisecond, pc::WaitReason::Time);
        }
        return std::nullopt;
    }
};

sockaddr_un unixAddress(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The structure was zeroed above and the last byte is never written, so the path stays
    // terminated; a longer path is cut.
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    return a;
}

// Connecting does not need the server to accept first, as the kernel queues the connection. So a
// test can connect and then turn the event loop on the same thread. The caller closes the
// descriptor.
int connectRaw(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a = unixAddress(path);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

// Reads until the peer closes or an error occurs, and does not tell the two apart. It blocks, so
// the server must have ended the connection by then or the test hangs.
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
    // Mode 0700 lets the owner alone reach the socket inside, whatever the mode of the socket
    // itself.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // askSession blocks until it is answered, so it needs its own thread while this one runs the
    // server's loop.
    auto client =
        std::async(std::launch::async, [&] { return pc::askSession(rig.server->path(), "/U\tx"); });
    auto request = rig.awaitRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->tail, "/U x");  // a tail is one line of text
    rig.server->reply(*request, "NUVr Unloaded\r\n", 0);
    // This waits for the client's thread, which waits for the answer; asking for it before the
    // reply would block both sides.
    SessionAnswer answer = client.get();
    EXPECT_EQ(answer.status, SessionAnswer::Status::Done);
    EXPECT_EQ(answer.output, "NUVr Unloaded\r\n");
    EXPECT_EQ(answer.exitCode, 0);
}

TEST(SessionSocket, GarbageAndOtherVersionsAreTurnedAwayAndTheServerCarriesOn) {
    ServerRig rig;
    ASSERT_TRUE(rig.server);
    // In turn: another protocol, another version, a length of 999 with no tail behind it, a length
    // that is no number, and six bytes where the length announced two.
    const std::string bad[] = {"GET / HTTP/1.0\r\n\r\n", "NUVR 0\n3\nabc", "NUVR 1\n999\n",
                               "NUVR 1\nxyz\n", "NUVR 1\n2\nabcdef"};
    for (const std::string& request : bad) {
        int fd = connectRaw(rig.server->path());
        ASSERT_EQ(::send(fd, request.data(), request.size(), 0),
                  static_cast<ssize_t>(request.size()));
        // The loop is not turned again before readAll, so the refusal is expected to be sent
        // within this wait.
        auto none = rig.awaitRequest(200 * pc::kMillisecond);
        EXPECT_FALSE(none) << request;
        ::shutdown(fd, SHUT_WR);
        // A refusal is the version line alone; a full answer goes on with a length, the output and
        // the exit code.
        EXPECT_EQ(readAll(fd), "NUVR 1\n") << request;
        ::close(fd);
    }
    // A client that connects and says nothing is dropped in time.
    int silent = connectRaw(rig.server->path());
    // Turning the loop gives the server the chance to accept the silent connection, so that there
    // is something to expire.
    EXPECT_FALSE(rig.awaitRequest(100 * pc::kMillisecond));
    // The time is passed in, so a moment one second past the timeout stands in for really waiting.
    // The client then sees a close without a single byte.
    rig.server->expire(rig.clock.now() + pc::SessionServer::kRequestTimeout + pc::kSecond);
    EXPECT_EQ(readAll(silent), "");
    ::close(silent);

    auto client =
        std::async(std::launch::async, [&] { return pc::askSession(rig.server->path(), ""); });
    // An empty tail is a valid request, unlike the malformed ones before it.
    auto request = rig.awaitRequest();
    ASSERT_TRUE(request);
    rig.server->reply(*request, "ok", 3);
    EXPECT_EQ(client.get().exitCode, 3);
}

// Found by the fuzz harness: a length with many leading zeros was taken
// in one piece but turned away while it was still arriving.
TEST(SessionSocket, ARequestIsJudgedTheSameWholeOrInPieces) {
    const std::string request = "NUVR 1\n" + std::string(16, '0') + "\n";
    // The version line takes 7 bytes, so n = 19 ends after the twelfth zero and may still become a
    // valid request, while n = 20 holds the thirteenth and is malformed. At n = 0 there is neither
    // a tail nor an error.
    for (size_t n = 0; n <= request.size(); ++n) {
        bool malformed = false;
        std::optional<std::string> tail = pc::parseSessionRequest(request.substr(0, n), malformed);
        EXPECT_FALSE(tail.has_value()) << n;
        // Turned away once a thirteenth digit arrives, newline or not.
        EXPECT_EQ(malformed, n > 7 + 12) << n;
    }
    bool malformed = false;
    // A few leading zeros are accepted: 005 is read as 5, the length of the tail.
    EXPECT_EQ(pc::parseSessionRequest("NUVR 1\n005\nhello", malformed), "hello");
    EXPECT_FALSE(malformed);
}

TEST(SessionSocket, NoSessionWhereTheSocketIsGoneOrSpeaksAnotherVersion) {
    EXPECT_EQ(pc::askSession("/nonexistent/nuv/session", "").status,
              SessionAnswer::Status::NoSession);
    EXPECT_EQ(pc::askSession("", "").status, SessionAnswer::Status::NoSession);

    // A server of another version.
    char dir[] = "/tmp/nuv-test-XXXXXX";
    // mkdtemp writes the name it chose over the X's, so dir has to be a writable array.
    ASSERT_TRUE(::mkdtemp(dir));
    std::string path = std::string(dir) + "/s";
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a = unixAddress(path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Listening starts before the thread does, so the client cannot connect too early.
    ASSERT_EQ(::listen(listener, 1), 0);
    std::thread other([&] {
        int fd = ::accept(listener, nullptr, nullptr);
        // Apart from the version this is a well-formed answer, with length 5, the output and exit
        // code 0, so the version alone is the reason to refuse it.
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

// Another user's process, as the superuser can start one: `body` runs in a
// child with the uid and gid of "nobody"; its result is the exit status.
pid_t startAsAnotherUser(const std::function<int()>& body) {
    pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, because a process that has given up the superuser's uid may no
        // longer change its gid. Status 100 keeps a failure here apart from the results of the
        // body.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        ::_exit(body());
    }
    return child;
}

int exitStatusOf(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // 101 stands for a child that did not exit by itself, such as one ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

// The private directory keeps other users out; behind it each side still
// checks the other's uid, which is what stands where the directory's mode
// does not (a directory made reachable, a socket passed on).
TEST(SessionSocket, EachSideTurnsAwayAPeerOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another user";
    ServerRig rig;
    ASSERT_TRUE(rig.server);
    const std::string path = rig.server->path();
    // Opening the directory and the socket to all takes the file permissions out of play, so that
    // the check of the uid is what is tested.
    ASSERT_EQ(::chmod(path.substr(0, path.rfind('/')).c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    const sockaddr_un sessionAddress = unixAddress(path);
    // A client of another user sends a whole request and gets no answer.
    pid_t client = startAsAnotherUser([&] {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&sessionAddress),
                      sizeof sessionAddress) != 0) {
            return 2;
        }
        const char request[] = "NUVR 1\n2\n/U";
        // With MSG_NOSIGNAL a connection the server has already closed gives an error instead of a
        // signal that would end the child. Such an error counts as being turned away. The size
        // leaves out the terminating zero.
        if (::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) < 0) return 0;
        char reply[64];
        return ::recv(fd, reply, sizeof reply, 0) > 0 ? 1 : 0;
    });
    EXPECT_FALSE(rig.awaitRequest(500 * pc::kMillisecond)) << "another user's request was taken";
    EXPECT_EQ(exitStatusOf(client), 0) << "1: it was answered, 2: it could not connect";

    // A server of another user, answering as a session would: the client
    // does not take it for its session.
    char dir[] = "/tmp/nuv-test-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    // The other user has to create its socket in this directory.
    ASSERT_EQ(::chmod(dir, 0777), 0);
    const std::string foreign = std::string(dir) + "/s";
    const sockaddr_un foreignAddress = unixAddress(foreign);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t server = startAsAnotherUser([&] {
        int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&foreignAddress),
                   sizeof foreignAddress) != 0 ||
            ::listen(listener, 1) != 0) {
            return 1;
        }
        // The byte tells the parent that the socket is listening; without it askSession could come
        // too early and report no session for the wrong reason.
        if (::write(ready[1], "r", 1) != 1) return 1;
        int fd = ::accept(listener, nullptr, nullptr);
        // The answer is complete and valid, 15 being the length of the text with its line end, so
        // that its owner is what speaks against it.
        const char reply[] = "NUVR 1\n15\nNUVr Unloaded\r\n0\n";
        ::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
        char rest[256];
        // The server stays connected until the client hangs up, so an early close cannot be the
        // cause of the refusal.
        while (::recv(fd, rest, sizeof rest, 0) > 0) {
        }
        return 0;
    });
    ::close(ready[1]);  // so that the read ends if the server cannot listen
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    SessionAnswer answer = pc::askSession(foreign, "/U");
    EXPECT_EQ(answer.status, SessionAnswer::Status::NoSession) << answer.output;
    EXPECT_EQ(exitStatusOf(server), 0);
    ::close(ready[0]);
    ::unlink(foreign.c_str());
    ::rmdir(dir);
}

using nuvtest::ScopedEnvironment;

// The socket's directory goes under $XDG_RUNTIME_DIR only where that is
// this user's own private directory; else under the temporary directory.
TEST(SessionSocket, TheRuntimeDirectoryIsUsedOnlyWhereItIsPrivate) {
    namespace fs = std::filesystem;
    char scratch[] = "/tmp/nuv-runtime-test-XXXXXX";
    ASSERT_TRUE(::mkdtemp(scratch));
    const std::string base = scratch;
    const std::string runtime = base + "/runtime", tmp = base + "/tmp";
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    struct Case {
        const char* what;
        std::optional<mode_t> runtimeMode;  // nullopt: XDG_RUNTIME_DIR unset
        bool underRuntime;
    };
    const Case cases[] = {
        {"private", 0700, true},
        {"readable by others", 0755, false},
        {"writable by the group", 0730, false},
        {"unset", std::nullopt, false},
    };
    ScopedEnvironment tmpdir("TMPDIR", tmp);
    for (const Case& c : cases) {
        if (c.runtimeMode) {
            ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
            // The mode is set apart from mkdir, whose mode the umask trims: with a umask of 022,
            // 0730 would become 0710.
            ASSERT_EQ(::chmod(runtime.c_str(), *c.runtimeMode), 0);
        }
        // This has to stand before the rig, which picks its directory while it is constructed.
        ScopedEnvironment xdg("XDG_RUNTIME_DIR",
                              c.runtimeMode ? std::optional<std::string>(runtime) : std::nullopt);
        ServerRig rig;
        ASSERT_TRUE(rig.server) << c.what;
        fs::path directory = fs::path(rig.server->path()).parent_path();
        EXPECT_EQ(directory.parent_path(), c.underRuntime ? runtime : tmp) << c.what;
        struct stat st {};
        ASSERT_EQ(::stat(directory.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
        rig.server.reset();
        // The next case makes the directory anew, so it must be gone; where it was never made,
        // this does nothing.
        fs::remove_all(runtime);
    }
    fs::remove_all(base);
}

// A socket file with nobody listening on it, as a killed session leaves.
void leaveStaleSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a = unixAddress(path);
    // A failed assertion leaves this helper only; the test that called it goes on.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
}

void makeOld(const std::string& path) {
    timeval anHourAgo[2];
    ::gettimeofday(&anHourAgo[0], nullptr);
    anHourAgo[0].tv_sec -= 3600;
    // The two entries are the access and the modification time, and both are moved back.
    anHourAgo[1] = anHourAgo[0];
    ASSERT_EQ(::lutimes(path.c_str(), anHourAgo), 0) << path;
}

TEST(SessionSocket, AStartingSessionTakesAwayTheDirectoriesOfKilledOnesAndNoOthers) {
    namespace fs = std::filesystem;
    char scratch[] = "/tmp/nuv-sweep-test-XXXXXX";
    ASSERT_TRUE(::mkdtemp(scratch));
    std::string base = scratch;
    ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnvironment tmp("TMPDIR", base);
    std::string prefix = base + "/nuv-" + std::to_string(::getuid()) + "-";

    ServerRig live;
    ASSERT_TRUE(live.server);
    std::string liveDirectory = fs::path(live.server->path()).parent_path();
    // The live session is made as old as the leftovers, so its age cannot be what spares it.
    makeOld(live.server->path());
    makeOld(liveDirectory);

    struct Leftover {
        const char* what;
        std::string name;
        bool socket;
        bool old;
        bool otherFile;
        bool gone;
    };
    // The cases differ from the first in few points: "young0" lacks the age, "filled" has a
    // further file, and "longer-name" has more than six characters after the prefix.
    const Leftover leftovers[] = {
        {"a killed session's", "killed", true, true, false, true},
        {"an empty one of long ago", "empty0", false, true, false, true},
        {"one just made (its session may be starting)", "young0", true, false, false, false},
        {"one with something else in it", "filled", true, true, true, false},
        {"another name", "longer-name", true, true, false, false},
    };
    for (const Leftover& l : leftovers) {
        std::string directory = prefix + l.name;
        ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0) << directory;
        if (l.socket) leaveStaleSocket(directory + "/session");
        if (l.otherFile) {
            std::FILE* f = std::fopen((directory + "/other").c_str(), "w");
            ASSERT_TRUE(f);
            std::fclose(f);
        }
        if (l.old) {
            if (l.socket) makeOld(directory + "/session");
            // The directory comes last, since creating entries in it renews its modification time.
            makeOld(directory);
        }
    }

    // Starting this second server is what sets off the sweep.
    ServerRig next;
    ASSERT_TRUE(next.server);
    for (const Leftover& l : leftovers) {
        EXPECT_EQ(!fs::exists(prefix + l.name), l.gone) << l.what;
    }
    EXPECT_TRUE(fs::exists(live.server->path())) << "a live session's socket stays";
    auto client =
        std::async(std::launch::async, [&] { return pc::askSession(live.server->path(), "/?"); });
    auto request = live.awaitRequest();
    ASSERT_TRUE(request) << "and the live session still answers";
    live.server->reply(*request, "ok\r\n", 0);
    EXPECT_EQ(client.get().status, SessionAnswer::Status::Done);
    next.server.reset();
    live.server.reset();
    fs::remove_all(base);
}

}  // namespace
