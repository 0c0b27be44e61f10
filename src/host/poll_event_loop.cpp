#include "host/poll_event_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace pc {

void PollEventLoop::ensureWakePipe() {
    if (wakePipe_[0] >= 0) return;
    if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe_[0] = wakePipe_[1] = -1;
}

int PollEventLoop::addReader(int fd, Handler onReadable, std::function<bool()> wanted) {
    int id = nextId_++;
    readers_.push_back({id, fd, std::move(onReadable), std::move(wanted)});
    return id;
}

void PollEventLoop::removeReader(int id) {
    std::erase_if(readers_, [id](const Reader& r) { return r.id == id; });
}

void PollEventLoop::wake() {
    ensureWakePipe();
    if (wakePipe_[1] >= 0) {
        char c = 1;
        [[maybe_unused]] ssize_t n = ::write(wakePipe_[1], &c, 1);
    }
}

void PollEventLoop::waitUntil(Nanos deadline, WaitReason) {
    ensureWakePipe();
    // A wait watches a few descriptors: their list (and the handlers due)
    // live on the stack, so that a key costs no trip through the allocator.
    constexpr size_t kOnStack = 8;
    size_t watched = readers_.size() + 1;
    std::array<pollfd, kOnStack> fixedFds;
    std::vector<pollfd> moreFds;
    pollfd* fds = fixedFds.data();
    if (watched > kOnStack) {
        moreFds.resize(watched);
        fds = moreFds.data();
    }
    size_t count = 0;
    if (wakePipe_[0] >= 0) fds[count++] = {wakePipe_[0], POLLIN, 0};
    // A reader without room is left out (fd -1: poll skips it).
    for (const Reader& r : readers_)
        fds[count++] = {r.wanted && !r.wanted() ? -1 : r.fd, POLLIN, 0};

    // Nanosecond timeouts: the keyboard controller's 0.2 ms between scan
    // codes and the UART's character times must not round up to a whole
    // millisecond each.
    timespec timeout{};
    timespec* timeoutPtr = nullptr;
    if (deadline != kNever) {
        Nanos left = std::clamp<Nanos>(deadline - clock_.now(), 0, 24 * 3600 * kSecond);
        timeout.tv_sec = static_cast<time_t>(left / kSecond);
        timeout.tv_nsec = static_cast<long>(left % kSecond);
        timeoutPtr = &timeout;
    }
    int ready = ::ppoll(fds, count, timeoutPtr, nullptr);
    if (ready <= 0) return;

    size_t first = 0;
    if (wakePipe_[0] >= 0) {
        first = 1;
        if (fds[0].revents) {
            char buf[64];
            while (::read(wakePipe_[0], buf, sizeof buf) > 0) {
            }
        }
    }
    // Copy the handlers first: a handler may add or remove readers.
    std::array<Handler, kOnStack> fixedDue;
    std::vector<Handler> moreDue;
    size_t due = 0;
    for (size_t i = first; i < count; ++i) {
        if (!fds[i].revents) continue;
        const Handler& handler = readers_[i - first].onReadable;
        if (due < kOnStack) {
            fixedDue[due] = handler;
        } else {
            moreDue.push_back(handler);
        }
        ++due;
    }
    for (size_t i = 0; i < std::min(due, kOnStack); ++i) fixedDue[i]();
    for (auto& handler : moreDue) handler();
}

}  // namespace pc
