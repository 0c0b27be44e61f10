/*
 * Passes a command tail from a client process to a listening session over a Unix socket, and
 * brings the output and exit code back. On the server, the event loop drives accept() and
 * receive(), which collect bytes in connections_ until parseSessionRequest() yields a tail; the
 * descriptor then moves to ready_, from which takeRequest() hands it out for reply() to answer and
 * close. Silent connections go only when the owner calls expire(). askSession() is the client's
 * half and blocks until it has an answer, an error or a deadline.
 */
#include "host/session/session_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

namespace pc {

namespace {

// The newline is part of what gets compared, so "NUVR 1\n" does not match the start of "NUVR
// 10\n".
std::string hello() {
    return "NUVR " + std::to_string(kSessionProtocol) + "\n";
}

// The address of the socket at path; nullopt when the path does not fit one.
std::optional<sockaddr_un> unixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is turned away too, since the copy below includes the terminating
    // NUL.
    if (path.empty() || path.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// The user id comes from the kernel, not from anything the peer sends. A failed lookup counts as
// another user.
bool peerIsUs(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
    return peer.uid == ::getuid();
}

// Serves non-blocking and blocking sockets alike; only the former reach the EAGAIN wait. timeoutMs
// bounds each wait for room, not the whole send, and false may mean that part of the bytes has
// gone out.
bool sendAll(int fd, const std::string& bytes, int timeoutMs) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // With MSG_NOSIGNAL a peer that has closed gives an error here instead of a SIGPIPE, whose
        // default action ends the process.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

// A line of at most 12 decimal digits ending in "\n" at `at`; advances past
// it. The same bound holds for a line whole or still arriving, so a request
// sent in pieces is taken or turned away as it would be in one.
std::optional<size_t> number(const std::string& s, size_t& at, bool& malformed) {
    constexpr size_t kMaxDigits = 12;
    size_t end = s.find('\n', at);
    if (end == std::string::npos) {
        // Without a newline the caller is told to wait, unless 13 or more bytes are already there:
        // no newline to come could make that line short enough.
        if (s.size() - at > kMaxDigits) malformed = true;
        return std::nullopt;
    }
    if (end - at > kMaxDigits) {
        malformed = true;
        return std::nullopt;
    }
    size_t value = 0;
    auto [ptr, ec] = std::from_chars(s.data() + at, s.data() + end, value);
    // from_chars stops at the first byte that is no digit, so "12x" leaves ptr short of end. `at`
    // moves only on success.
    if (ec != std::errc{} || ptr != s.data() + end || end == at) {
        malformed = true;
        return std::nullopt;
    }
    at = end + 1;
    return value;
}

// lstat does not follow a symbolic link, so a link to a directory does not pass. Any permission
// bit for group or others fails the test as well.
bool privateDirectory(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 0077) == 0;
}

}  // namespace

// Keeps no state: it is given all bytes received so far and starts over each time. With version 1,
// "NUVR 1\n5\n/a /b" has a greeting of 7 bytes, the length line moves `at` to 9, and the 5 bytes
// up to 14 are the tail.
std::optional<std::string> parseSessionRequest(const std::string& received, bool& malformed) {
    malformed = false;
    std::string expected = hello();
    // Only what has arrived is compared: "NUV" waits for more, while a wrong first byte is refused
    // at once.
    size_t compare = std::min(received.size(), expected.size());
    if (received.compare(0, compare, expected, 0, compare) != 0) {
        malformed = true;
        return std::nullopt;
    }
    if (received.size() < expected.size()) return std::nullopt;
    size_t at = expected.size();
    std::optional<size_t> length = number(received, at, malformed);
    if (!length) return std::nullopt;
    if (*length > kMaxSessionTail) {
        malformed = true;
        return std::nullopt;
    }
    if (received.size() < at + *length) return std::nullopt;
    if (received.size() > at + *length) {
        malformed = true;
        return std::nullopt;
    }
    std::string tail = received.substr(at, *length);
    // A command tail is one line of text.
    for (char& c : tail) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and would
        // be blanked too.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return tail;
}

namespace {

// A socket nobody listens on refuses a connection; a live session takes it
// and drops it again, as it drops any client that says nothing.
bool nobodyListens(const std::string& path) {
    std::optional<sockaddr_un> address = unixAddress(path);
    if (!address) return false;
    // Non-blocking, so that a session with a full queue cannot hold up the one starting.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // Only a refusal counts as nobody listening; other errors leave the directory alone. errno is
    // read before close() can change it.
    bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0 &&
                   errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

// A session killed outright (SIGKILL, the OOM killer) leaves its directory
// behind; the next one to start takes away this user's that nobody listens
// on. One younger than kSettle may belong to a session still starting,
// between making its directory and listening there, and is left alone.
void removeStaleDirectories(const std::string& base, const std::string& prefix) {
    constexpr time_t kSettle = 60;
    DIR* listing = ::opendir(base.c_str());
    if (!listing) return;
    time_t now = ::time(nullptr);
    while (dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        // The six extra characters are those mkdtemp puts in place of XXXXXX.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        std::string directory = base + "/" + name;
        struct stat info {};
        if (::lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid() || now - info.st_mtime < kSettle) {
            continue;
        }
        std::string path = directory + "/session";
        if (::lstat(path.c_str(), &info) == 0) {
            // The socket's own age counts as well: one that is bound but not yet listening also
            // refuses connections.
            if (!S_ISSOCK(info.st_mode) || now - info.st_mtime < kSettle || !nobodyListens(path)) {
                continue;
            }
            ::unlink(path.c_str());
        }
        ::rmdir(directory.c_str());  // only if nothing else is in it
    }
    ::closedir(listing);
}

}  // namespace

std::unique_ptr<SessionServer> SessionServer::listen(PollEventLoop& events) {
    std::string base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && *runtime && privateDirectory(runtime)) {
        base = runtime;
    } else {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp && *tmp ? tmp : "/tmp";
    }
    std::string prefix = "nuv-" + std::to_string(::getuid()) + "-";
    removeStaleDirectories(base, prefix);
    std::string templ = base + "/" + prefix + "XXXXXX";
    // mkdtemp writes the final name into its argument, so it needs a writable, NUL-terminated
    // copy.
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) return nullptr;
    std::string directory(buffer.data());
    ::chmod(directory.c_str(), 0700);
    std::string path = directory + "/session";
    std::optional<sockaddr_un> address = unixAddress(path);
    if (!address) {
        ::rmdir(directory.c_str());
        errno = ENAMETOOLONG;
        return nullptr;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(fd, 8) != 0) {
        // Kept aside because the clean-up calls may overwrite errno, which the caller reads.
        int error = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(path.c_str());
        ::rmdir(directory.c_str());
        errno = error;
        return nullptr;
    }
    // From here on the server owns the descriptor, the socket file and the directory.
    return std::unique_ptr<SessionServer>(new SessionServer(events, directory, fd));
}

namespace {
// The listening server's names, where a signal handler can reach them
// (both fit: the path was checked against sun_path).
char listeningPath[sizeof(sockaddr_un::sun_path)];
char listeningDirectory[sizeof(sockaddr_un::sun_path)];
volatile sig_atomic_t listening = 0;
}  // namespace

SessionServer::SessionServer(PollEventLoop& events, std::string directory, int fd)
    : events_(events), directory_(std::move(directory)), path_(directory_ + "/session"), fd_(fd) {
    reader_ = events_.addReader(fd_, [this] { accept(); });
    // The flag is down while the names are copied and goes up last, so that a handler does not
    // take up half-copied ones.
    listening = 0;
    std::memcpy(listeningPath, path_.c_str(), path_.size() + 1);
    std::memcpy(listeningDirectory, directory_.c_str(), directory_.size() + 1);
    listening = 1;
}

void SessionServer::removeFilesAtExit() {
    if (!listening) return;
    listening = 0;
    ::unlink(listeningPath);
    ::rmdir(listeningDirectory);
}

// Readers are removed before their descriptors are closed, so the event loop, which must still
// exist, is not left watching closed ones. Clients in ready_ see the connection end without an
// answer.
SessionServer::~SessionServer() {
    events_.removeReader(reader_);
    for (Connection& c : connections_) {
        events_.removeReader(c.reader);
        ::close(c.fd);
    }
    for (Request& r : ready_) ::close(r.fd);
    listening = 0;
    ::close(fd_);
    ::unlink(path_.c_str());
    ::rmdir(directory_.c_str());
}

void SessionServer::accept() {
    for (;;) {
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        // Requests already in ready_ do not count towards kMaxConnections.
        if (!peerIsUs(fd) || connections_.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        // The callback holds the descriptor, not a reference to the Connection, because
        // connections_ moves its elements as it grows and shrinks.
        int reader = events_.addReader(fd, [this, fd] { receive(fd); });
        connections_.push_back({fd, reader, {}, clock_.now()});
    }
}

void SessionServer::receive(int fd) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [fd](const Connection& c) { return c.fd == fd; });
    if (it == connections_.end()) return;
    char buf[512];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        drop(fd);
        return;
    }
    it->received.append(buf, static_cast<size_t>(n));
    bool malformed = false;
    std::optional<std::string> tail = parseSessionRequest(it->received, malformed);
    if (malformed) {
        // Say which version this is, so an older or newer client knows.
        sendAll(fd, hello(), 100);
        drop(fd);
        return;
    }
    if (!tail) return;
    // Taken: the client now waits for the answer however long the program runs.
    sendAll(fd, hello(), 100);
    events_.removeReader(it->reader);
    // This ends `it`, but the descriptor stays open and now belongs to the request.
    connections_.erase(it);
    ready_.push_back({fd, *tail});
}

void SessionServer::drop(int fd) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [fd](const Connection& c) { return c.fd == fd; });
    if (it == connections_.end()) return;
    events_.removeReader(it->reader);
    ::close(it->fd);
    connections_.erase(it);
}

void SessionServer::expire(Nanos now) {
    // Collected first, since drop() erases from the vector being walked.
    std::vector<int> late;
    for (const Connection& c : connections_) {
        if (now - c.openedAt > kRequestTimeout) late.push_back(c.fd);
    }
    for (int fd : late) drop(fd);
}

// Oldest first. The caller takes over the descriptor, which stays open until reply() closes it.
std::optional<SessionServer::Request> SessionServer::takeRequest() {
    if (ready_.empty()) return std::nullopt;
    Request r = ready_.front();
    ready_.erase(ready_.begin());
    return r;
}

// Output "hi" with exit code 3 is sent as "2\nhi3\n"; the leading length lets the output contain
// newlines.
void SessionServer::reply(const Request& request, const std::string& output, int exitCode) {
    std::string answer =
        std::to_string(output.size()) + "\n" + output + std::to_string(exitCode) + "\n";
    sendAll(request.fd, answer, 1000);
    ::close(request.fd);
}

// The status starts as NoSession, becomes Failed once the greeting matches and Done when the exit
// code is in, so each early return reports how far things got.
SessionAnswer askSession(const std::string& socketPath, const std::string& tail,
                         Nanos answerTimeout) {
    SessionAnswer answer;
    std::optional<sockaddr_un> address = unixAddress(socketPath);
    if (!address) return answer;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return answer;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::connect(fd, reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0) return answer;
    if (!peerIsUs(fd)) return answer;
    // A longer tail is cut, as the server would refuse the whole request.
    std::string cut = tail.substr(0, kMaxSessionTail);
    if (!sendAll(fd, hello() + std::to_string(cut.size()) + "\n" + cut, 1000)) return answer;

    RealClock clock;
    Nanos deadline = clock.now() + answerTimeout;
    std::string received;
    std::string expected = hello();
    bool accepted = false;
    for (;;) {
        if (!accepted && received.size() >= expected.size()) {
            if (received.compare(0, expected.size(), expected) != 0) return answer;
            accepted = true;
            answer.status = SessionAnswer::Status::Failed;
        }
        if (accepted) {
            // Parsing starts again after the greeting on each pass, as nothing is removed from
            // `received`.
            size_t at = expected.size();
            bool malformed = false;
            std::optional<size_t> length = number(received, at, malformed);
            if (malformed) return answer;
            if (length && received.size() >= at + *length) {
                size_t codeAt = at + *length;
                // An exit code counts only with its newline: after "2\nhi1" another digit may
                // still follow.
                std::optional<size_t> code = number(received, codeAt, malformed);
                if (malformed) return answer;
                if (code) {
                    answer.output = received.substr(at, *length);
                    answer.exitCode = static_cast<int>(*code);
                    answer.status = SessionAnswer::Status::Done;
                    return answer;
                }
            }
        }
        Nanos left = deadline - clock.now();
        // A session that does not even say hello soon is not one.
        if (!accepted) left = std::min<Nanos>(left, 2 * kSecond);
        if (left <= 0) return answer;
        pollfd p{fd, POLLIN, 0};
        // Adding one keeps a remainder below a millisecond from becoming a zero timeout, which
        // would make the loop spin until the deadline.
        int ready = ::poll(&p, 1, static_cast<int>(left / kMillisecond) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return answer;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!accepted && received.size() < expected.size()) return answer;
            if (accepted) return answer;
            continue;
        }
        received.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace pc
