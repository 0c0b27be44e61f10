#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <termios.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace pc::testing {

struct FakeTerminalAnswers {
    bool deviceAttributes = true;
    bool keyboardProtocol = false;    // answers CSI ? u as kitty does
    std::string typedBeforeAnswer{};  // bytes "typed" before the first answer
    int eightBitMeta = 0;             // answers the query of mode 1034 with this state
};

// The far side of a pseudo-terminal: collects what a program writes and
// answers the start-up queries as a chosen terminal would.
class FakeTerminal {
  public:
    using Answers = FakeTerminalAnswers;

    explicit FakeTerminal(Answers answers = {}) : answers_(std::move(answers)) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
            throw std::runtime_error("openpty");
        slaveName_ = ::ttyname(slave_);
        ::tcgetattr(slave_, &original_);
        thread_ = std::thread([this] { run(); });
        // Until the thread runs its loop it may hold the allocator's locks
        // (its start-up allocates), and a child forked then would wait on them.
        while (!running_) std::this_thread::yield();
    }
    ~FakeTerminal() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (master_ >= 0) ::close(master_);
        ::close(slave_);
    }

    const std::string& device() const { return slaveName_; }
    int slave() const { return slave_; }
    int master() const { return master_; }
    const termios& originalMode() const { return original_; }
    termios currentMode() const {
        termios t{};
        ::tcgetattr(slave_, &t);
        return t;
    }
    std::string output() {
        std::lock_guard lock(mutex_);
        return output_;
    }
    // fork(2) at a moment when the reading thread holds no lock (of the
    // allocator, say) that the child would wait for forever.
    pid_t fork() {
        std::lock_guard quiet(workMutex_);
        return ::fork();
    }
    // Waits until the output contains text (or a second passes).
    bool waitFor(const std::string& text, int milliseconds = 2000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < until) {
            if (output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    void type(const std::string& bytes) {
        [[maybe_unused]] ssize_t n = ::write(master_, bytes.data(), bytes.size());
    }
    void resize(int rows, int columns) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(master_, TIOCSWINSZ, &ws);
    }
    // Closes the terminal's side, as a terminal window does when it is closed.
    void hangUp() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(master_);
        master_ = -1;
    }

  private:
    void run() {
        size_t scanned = 0;
        int protocolQueries = 0;
        bool typed = false;
        {
            std::lock_guard working(workMutex_);
            running_ = true;
        }
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0) continue;
            std::lock_guard working(workMutex_);
            char buf[4096];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            std::string fresh;
            {
                std::lock_guard lock(mutex_);
                output_.append(buf, static_cast<size_t>(n));
                fresh = output_.substr(scanned);
                scanned = output_.size();
            }
            for (size_t at = 0; (at = fresh.find("\x1b[", at)) != std::string::npos; ++at) {
                if (!typed && !answers_.typedBeforeAnswer.empty()) {
                    type(answers_.typedBeforeAnswer);
                    typed = true;
                }
                if (fresh.compare(at, 4, "\x1b[?u") == 0 && answers_.keyboardProtocol) {
                    type(protocolQueries++ == 0 ? "\x1b[?0u" : "\x1b[?31u");
                } else if (fresh.compare(at, 9, "\x1b[?1034$p") == 0 && answers_.eightBitMeta) {
                    type("\x1b[?1034;" + std::to_string(answers_.eightBitMeta) + "$y");
                } else if (fresh.compare(at, 3, "\x1b[c") == 0 && answers_.deviceAttributes) {
                    type("\x1b[?62;22c");
                }
            }
        }
    }

    Answers answers_;
    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
    termios original_{};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::mutex mutex_;
    std::mutex workMutex_;  // held while the thread does more than wait
    std::string output_;
};

}  // namespace pc::testing
