// Runs a program on a pty of a given size and drains its other end as fast
// as it can, as a fast terminal would; times `cat` of each file inside it.
// bench/session_passthrough.py runs it for each program it compares.
//
//   nuv_pty_drain ROWS COLUMNS FILE:MB [FILE:MB...] -- PROGRAM [ARG...]
//
// Prints one line per file, "rate FILE MB/s CPU_MS USER_MS BYTES WAITS" (or
// "rate FILE -" when the program did not finish it), where CPU_MS is the CPU
// time the program itself (all its threads, not its children) spent while
// the file went through, USER_MS the part of it spent outside the kernel,
// BYTES how many bytes the terminal received meanwhile (a program that
// drops output for a terminal that lags behind, as tmux does, passes fewer
// than the file holds) and WAITS how often its threads went to sleep
// meanwhile (voluntary context switches: every hand-over between threads,
// or to and from the kernel's pty workers, that had to wake one), and after
// it "threads FILE NAME:MS..." (CPU_MS shared out by thread name); then
// "rss KB HWM KB" of the program (its resident set at the end, and its peak).

#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class Drain {
  public:
    explicit Drain(int fd) : fd_(fd) {}

    // Reads until marker has come or timeout seconds have passed.
    bool until(const std::string& marker, double timeout) {
        double deadline = now() + timeout;
        std::vector<char> buf(1 << 16);
        while (now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, 500);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) continue;
            ssize_t n = ::read(fd_, buf.data(), buf.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            received_ += static_cast<size_t>(n);
            // The marker may straddle two reads: look at the end of the
            // last one joined to the start of this one, then at this one.
            size_t head = std::min(static_cast<size_t>(n), marker.size());
            std::string joint = tail_ + std::string(buf.data(), head);
            bool found = joint.find(marker) != std::string::npos ||
                         ::memmem(buf.data(), static_cast<size_t>(n), marker.data(),
                                  marker.size()) != nullptr;
            if (found) {
                tail_.clear();
                return true;
            }
            size_t keep = std::min(static_cast<size_t>(n), marker.size());
            tail_ = (tail_ + std::string(buf.data() + n - keep, keep));
            if (tail_.size() > marker.size()) tail_.erase(0, tail_.size() - marker.size());
        }
        return false;
    }

    // Bytes read from the program so far.
    size_t received() const { return received_; }

    void send(const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

  private:
    int fd_;
    size_t received_ = 0;
    std::string tail_;
};

long statusField(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atol(line.c_str() + length + 1);
    }
    return -1;
}

// User and system time of the process (every thread, no children), in ms.
// The CPU time a process has used, user and system, and user alone.
struct CpuTime {
    double total = -1;
    double user = -1;
};

// The times in a /proc .../stat file, and the command (or thread) name in it.
CpuTime cpuFromStat(const std::string& path, std::string* name = nullptr) {
    std::ifstream stat(path);
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces: the fields are counted after its ')'.
    size_t open = text.find('(');
    size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return {};
    if (name) *name = text.substr(open + 1, close - open - 1);
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long user = 0, system = 0;
    // Fields 3 to 13 come first; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::atol(field.c_str());
        if (i == 15) system = std::atol(field.c_str());
    }
    double tick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    return {tick * static_cast<double>(user + system), tick * static_cast<double>(user)};
}

CpuTime cpuMilliseconds(pid_t pid) {
    return cpuFromStat("/proc/" + std::to_string(pid) + "/stat");
}

// The CPU time (user and system, ms) of the process's threads so far, added
// up by thread name: where a program names its threads, what each job costs.
std::map<std::string, double> threadMilliseconds(pid_t pid) {
    std::map<std::string, double> byName;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return byName;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string name;
        CpuTime time = cpuFromStat(tasks + "/" + entry->d_name + "/stat", &name);
        if (time.total >= 0) byName[name] += time.total;
    }
    closedir(dir);
    return byName;
}

// Voluntary context switches of all the process's threads so far.
long sleepsOf(pid_t pid) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return -1;
    long total = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        const std::string field = "voluntary_ctxt_switches:";
        while (std::getline(status, line)) {
            if (line.compare(0, field.size(), field) == 0)
                total += std::atol(line.c_str() + field.size());
        }
    }
    closedir(dir);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s ROWS COLUMNS FILE:MB... -- PROGRAM [ARG...]\n", argv[0]);
        return 2;
    }
    winsize size{};
    size.ws_row = static_cast<unsigned short>(std::atoi(argv[1]));
    size.ws_col = static_cast<unsigned short>(std::atoi(argv[2]));
    std::vector<std::pair<std::string, double>> files;
    int i = 3;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        std::string fileAndSize = argv[i];
        size_t colon = fileAndSize.rfind(':');
        if (colon == std::string::npos) return 2;
        files.emplace_back(fileAndSize.substr(0, colon),
                           std::atof(fileAndSize.c_str() + colon + 1));
    }
    if (i + 1 >= argc) return 2;
    char** program = argv + i + 1;

    int fd = -1;
    pid_t pid = ::forkpty(&fd, nullptr, nullptr, &size);
    if (pid < 0) {
        std::perror("forkpty");
        return 1;
    }
    if (pid == 0) {
        ::execvp(program[0], program);
        std::perror(program[0]);
        _exit(127);
    }
    Drain drain(fd);
    // Typing goes in only once the prompt is there: a program that takes
    // the terminal over may drop what was typed before.
    bool ready = drain.until("$ ", 20);
    if (ready) {
        drain.send("echo READY-$((1+1))\n");
        ready = drain.until("READY-2", 20);
    }
    for (const auto& [path, megabytes] : files) {
        if (!ready) {
            std::printf("rate %s -\n", path.c_str());
            continue;
        }
        // The marker is computed by the shell, so the echoed command never matches it.
        drain.send("cat " + path + "; echo DONE-$((40+2))\n");
        double start = now();
        size_t receivedBefore = drain.received();
        CpuTime cpuBefore = cpuMilliseconds(pid);
        long sleepsBefore = sleepsOf(pid);
        std::map<std::string, double> threadsBefore = threadMilliseconds(pid);
        ready = drain.until("DONE-42", 600);
        if (ready) {
            CpuTime cpuAfter = cpuMilliseconds(pid);
            std::printf("rate %s %.3f %.0f %.0f %zu %ld\n", path.c_str(),
                        megabytes / (now() - start), cpuAfter.total - cpuBefore.total,
                        cpuAfter.user - cpuBefore.user, drain.received() - receivedBefore,
                        sleepsOf(pid) - sleepsBefore);
            std::printf("threads %s", path.c_str());
            for (const auto& [name, ms] : threadMilliseconds(pid)) {
                // Thread names hold no spaces here: the line stays one word each.
                std::string word = name;
                for (char& c : word) c = c == ' ' ? '_' : c;
                std::printf(" %s:%.0f", word.c_str(), ms - threadsBefore[name]);
            }
            std::printf("\n");
        } else {
            std::printf("rate %s -\n", path.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("rss %ld HWM %ld\n", statusField(pid, "VmRSS"), statusField(pid, "VmHWM"));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(fd);
    return 0;
}
