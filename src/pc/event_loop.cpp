/*
 * Two ways to wait for a deadline or for input. PollEventLoop sleeps in poll on its readers and a
 * wake pipe, then runs the handlers of those that are ready. VirtualEventLoop does not sleep: it
 * moves its clock straight to the next input or the deadline.
 */
#include "pc/event_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pc {

void PollEventLoop::ensureWakePipe() {
    if (wakePipe_[0] >= 0) return;
    // On failure both ends stay -1; waiting goes on without the pipe, and the next call tries
    // again.
    if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe_[0] = wakePipe_[1] = -1;
}

int PollEventLoop::addReader(int fd, Handler onReadable) {
    int id = nextId_++;
    readers_.push_back({id, fd, std::move(onReadable)});
    return id;
}

void PollEventLoop::removeReader(int id) {
    std::erase_if(readers_, [id](const Reader& r) { return r.id == id; });
}

void PollEventLoop::wake() {
    ensureWakePipe();
    if (wakePipe_[1] >= 0) {
        char c = 1;
        // The result can be ignored: a full pipe already holds bytes that will end the poll.
        [[maybe_unused]] ssize_t n = ::write(wakePipe_[1], &c, 1);
    }
}

void PollEventLoop::waitUntil(Nanos deadline, WaitReason) {
    ensureWakePipe();
    std::vector<pollfd> fds;
    fds.reserve(readers_.size() + 1);
    if (wakePipe_[0] >= 0) fds.push_back({wakePipe_[0], POLLIN, 0});
    for (const Reader& r : readers_) fds.push_back({r.fd, POLLIN, 0});

    Nanos now = clock_.now();
    int timeoutMs = -1;
    if (deadline != kNever) {
        // A deadline already past gives 0, so poll only checks and returns. The one-day cap below
        // keeps the value within an int, so callers may return here before their deadline.
        Nanos left = std::max<Nanos>(0, deadline - now);
        // Round up so that we never wake just before the deadline and spin.
        timeoutMs = static_cast<int>(
            std::min<Nanos>((left + kMillisecond - 1) / kMillisecond, 24 * 3600 * 1000));
    }
    int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    if (ready <= 0) return;

    size_t first = 0;
    if (wakePipe_[0] >= 0) {
        first = 1;
        if (fds[0].revents) {
            char buf[64];
            // Drained until the non-blocking read fails, or the next poll would return at once.
            while (::read(wakePipe_[0], buf, sizeof buf) > 0) {
            }
        }
    }
    // Copy the handlers first: a handler may add or remove readers.
    std::vector<Handler> due;
    for (size_t i = first; i < fds.size(); ++i) {
        if (fds[i].revents) due.push_back(readers_[i - first].onReadable);
    }
    for (auto& handler : due) handler();
}

void VirtualEventLoop::waitUntil(Nanos deadline, WaitReason reason) {
    Nanos now = clock_.now();
    VirtualInput* next = nullptr;
    Nanos nextDue = kNever;
    for (VirtualInput* input : inputs_) {
        Nanos d = input->due(now, reason);
        // Strictly less, so among inputs due together the first in the list wins; one fires per
        // call.
        if (d < nextDue) {
            nextDue = d;
            next = input;
        }
    }
    if (next && nextDue <= deadline) {
        // The clock moves first, so the input fires at its own due time.
        clock_.advanceTo(nextDue);
        next->fire();
        return;
    }
    // With no input left to come, a wait for a key could never be met.
    if (reason == WaitReason::Key &&
        std::all_of(inputs_.begin(), inputs_.end(),
                    [](VirtualInput* input) { return input->exhausted(); })) {
        throw InputExhausted{};
    }
    if (deadline != kNever) clock_.advanceTo(deadline);
}

}  // namespace pc
