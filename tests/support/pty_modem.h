#pragma once

// A modem for the real programs: the far end of a pty, read on a thread of
// its own, every byte kept with the host time it arrived.
//
//   nuvtest::PtyModem modem;             // modem.path() is the device for NUV_COM1
//   ... run the program, dial ...
//   EXPECT_NE(modem.text().find("ATDT234-5678\r"), std::string::npos);

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace nuvtest {

// The modem's end of a pty: every byte that arrives, with the host time.
class PtyModem {
  public:
    PtyModem() {
        char name[256];
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        // Not inherited by the programs the test starts (a tmux server and
        // what runs in it): the modem's end closes when the test closes it.
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
        path_ = name;
        reader_ = std::thread([this] { readLoop(); });
    }
    ~PtyModem() { hangUp(); }
    // The modem goes away, as one unplugged: both ends of the pty close,
    // and what arrived until then is kept.
    void hangUp() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
        slave_ = master_ = -1;
    }
    const std::string& path() const { return path_; }
    std::string text() {
        std::lock_guard lock(mutex_);
        std::string t;
        for (auto& [c, at] : bytes_) t.push_back(c);
        return t;
    }
    std::vector<std::pair<char, std::chrono::steady_clock::time_point>> bytes() {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

  private:
    void readLoop() {
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buffer[256];
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            auto now = std::chrono::steady_clock::now();
            std::lock_guard lock(mutex_);
            for (ssize_t i = 0; i < n; ++i) bytes_.emplace_back(buffer[i], now);
        }
    }
    int master_ = -1;
    int slave_ = -1;  // held open so that the master never sees a hang-up
    std::string path_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::pair<char, std::chrono::steady_clock::time_point>> bytes_;
};

}  // namespace nuvtest
