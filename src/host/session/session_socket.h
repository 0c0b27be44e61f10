#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/poll_event_loop.h"
#include "host/real_clock.h"
#include "pc/clock.h"

namespace pc {

// How a later run of a program reaches the session that hosts its terminal:
// a Unix socket in a directory of mode 0700 that only the session's user can
// enter. The later run sends its command tail and gets back what the program
// printed and its exit code. Nothing else crosses: no path, no program, no
// environment. Both sides check the other's user id.
//
// Protocol, version kSessionProtocol: the client sends "NUVR <version>\n",
// the tail's length in decimal and "\n", then the tail. The server answers
// "NUVR <version>\n" at once; once the program has run, the output's
// length, "\n", the output, then the exit code and "\n". A server that does
// not like the request says its version and closes the connection.
constexpr int kSessionProtocol = 1;
constexpr size_t kMaxSessionTail = 126;

// The environment variable that names the session's socket.
constexpr const char* kSessionVariable = "NUV_SESSION";

class SessionServer {
  public:
    struct Request {
        int fd = -1;
        std::string tail;
    };

    // Listens in a new private directory; nullopt (and errno) when it cannot.
    static std::unique_ptr<SessionServer> listen(PollEventLoop& events);
    ~SessionServer();
    SessionServer(const SessionServer&) = delete;
    SessionServer& operator=(const SessionServer&) = delete;

    const std::string& path() const { return path_; }
    // Removes the socket and its directory of the server that listens now,
    // for a process ended by a signal. Async-signal-safe.
    static void removeFilesAtExit();
    // The next request whose tail has arrived, if any.
    std::optional<Request> takeRequest();
    void reply(const Request& request, const std::string& output, int exitCode);
    // Drops connections that have not sent a whole request in time.
    void expire(Nanos now);

    static constexpr Nanos kRequestTimeout = 5 * kSecond;
    static constexpr size_t kMaxConnections = 8;

  private:
    struct Connection {
        int fd;
        int reader;
        std::string received;
        Nanos openedAt;
    };
    SessionServer(PollEventLoop& events, std::string directory, int fd);
    void accept();
    void receive(int fd);
    void drop(int fd);

    PollEventLoop& events_;
    RealClock clock_;
    std::string directory_;
    std::string path_;
    int fd_;
    int reader_ = 0;
    std::vector<Connection> connections_;
    std::vector<Request> ready_;
};

// The client's side.
struct SessionAnswer {
    enum class Status {
        Done,       // output and exitCode hold the program's answer
        NoSession,  // no usable session there (gone, another user's, another version)
        Failed,     // the session took the request but gave no answer
    };
    Status status = Status::NoSession;
    std::string output;
    int exitCode = 0;
};

SessionAnswer askSession(const std::string& socketPath, const std::string& tail,
                         Nanos answerTimeout = 60 * kSecond);

// Parses a client's request; nullopt when it is not (yet) a whole, valid
// one. `malformed` is set when it never will be.
std::optional<std::string> parseSessionRequest(const std::string& received, bool& malformed);

}  // namespace pc
