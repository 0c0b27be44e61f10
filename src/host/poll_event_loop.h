#pragma once

#include <functional>
#include <vector>

#include "pc/clock.h"
#include "pc/event_loop.h"

namespace pc {

// The host loop: poll(2) on registered file descriptors against the real clock.
class PollEventLoop : public EventLoop {
  public:
    explicit PollEventLoop(const Clock& clock) : clock_(clock) {}
    using Handler = std::function<void()>;
    // Calls onReadable whenever fd is readable (or has hung up). With
    // `wanted`, fd is watched only while it returns true: the data stays
    // with the kernel, and its sender waits, until the reader has room.
    int addReader(int fd, Handler onReadable, std::function<bool()> wanted = {});
    void removeReader(int id);
    // Makes the current or the next waitUntil return at once (signal-safe).
    void wake();
    void waitUntil(Nanos deadline, WaitReason reason) override;

  private:
    struct Reader {
        int id;
        int fd;
        Handler onReadable;
        std::function<bool()> wanted;
    };
    const Clock& clock_;
    std::vector<Reader> readers_;
    int nextId_ = 1;
    int wakePipe_[2] = {-1, -1};
    void ensureWakePipe();
};

}  // namespace pc
