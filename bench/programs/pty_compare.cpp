// Runs the real nuvn beside abook and minicom on 80x25 ptys drained at full
// speed and prints how they compare: spawn to first screen, key to screen,
// bytes per Down key, bytes for a full repaint, wake-ups while idle, peak
// RSS and the gaps between the modem command bytes nuvn sends.
//
//   nuv_pty_bench [--nuvn PATH] [--entries N[,N...]] [--keys N] [--spawns N]
//
// Spawn to first screen of nuvn and abook is the median of --spawns starts
// (7 unless told), one program after the other, since a start varies by
// milliseconds from one to the next.
//
// abook gets an addressbook with the same entries as nuvn's NUV.DIR;
// minicom talks to a pty of ours that echoes what it receives, so that
// its keys come back to its screen as they would from a modem with echo.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Mean(const std::vector<double>& values) {
    if (values.empty()) {
        return NAN;
    }
    double sum = 0;
    for (double v : values) {
        sum += v;
    }
    return sum / values.size();
}

// One program on a pty of its own, its output read as fast as it comes.
class PtyProgram {
  public:
    PtyProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               int columns = 80, int rows = 25) {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = rows;
        start_ = Clock::now();
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) {
            perror("forkpty");
            exit(2);
        }
        if (pid_ == 0) {
            for (const auto& [name, value] : env) {
                setenv(name.c_str(), value.c_str(), 1);
            }
            std::vector<char*> args;
            for (const auto& a : argv) {
                args.push_back(const_cast<char*>(a.c_str()));
            }
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
    }
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return start_; }
    const std::string& output() const { return output_; }

    // Reads whatever arrives within `wait`; returns the bytes read.
    size_t pump(Clock::duration wait) {
        size_t total = 0;
        auto deadline = Clock::now() + wait;
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{master_, POLLIN, 0};
            int ready = poll(&p, 1, std::max<int>(0, left.count()));
            if (ready <= 0) {
                return total;
            }
            size_t got = drain();
            if (got == 0) {
                return total;
            }
            total += got;
        }
    }

    // Waits until `text` shows in the output; the moment its chunk arrived.
    std::optional<Clock::time_point> waitFor(const std::string& text, Clock::duration limit) {
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (output_.find(text) != std::string::npos) {
                return lastRead_;
            }
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 5) > 0 && drain() == 0) {
                break;
            }
        }
        if (output_.find(text) != std::string::npos) {
            return lastRead_;
        }
        return std::nullopt;
    }

    // Output quiet for `quiet`: returns bytes read and the time of the last.
    struct Burst {
        size_t bytes = 0;
        Clock::time_point last;
    };
    Burst settle(Clock::duration quiet, Clock::duration limit = std::chrono::seconds(3)) {
        Burst burst;
        burst.last = Clock::now();
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            int ready =
                poll(&p, 1, std::chrono::duration_cast<std::chrono::milliseconds>(quiet).count());
            if (ready <= 0) {
                break;
            }
            size_t got = drain();
            if (got == 0) {
                break;
            }
            burst.bytes += got;
            burst.last = lastRead_;
        }
        return burst;
    }

    void send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += n;
            } else if (errno != EAGAIN && errno != EINTR) {
                return;
            }
        }
    }

    void resize(int columns, int rows) {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = rows;
        ioctl(master_, TIOCSWINSZ, &size);
        kill(pid_, SIGWINCH);
    }

    // Context switches of all the process's threads so far.
    long switches() const {
        long total = 0;
        std::error_code ec;
        for (const auto& task :
             fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
            std::ifstream status(task.path() / "status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                    line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                    total += std::stol(line.substr(line.find(':') + 1));
                }
            }
        }
        return total;
    }

    double peakRssMiB() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0) {
                return std::stod(line.substr(6)) / 1024.0;
            }
        }
        return NAN;
    }

  private:
    size_t drain() {
        char buffer[65536];
        size_t total = 0;
        for (;;) {
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) {
                output_.append(buffer, n);
                total += n;
                lastRead_ = Clock::now();
                continue;
            }
            return total;
        }
    }

    int master_ = -1;
    pid_t pid_ = -1;
    Clock::time_point start_;
    Clock::time_point lastRead_;
    std::string output_;
};

struct Figures {
    double spawnMs = NAN;
    double keyMs = NAN;
    double bytesPerDown = NAN;
    double repaintBytes = NAN;
    double wakeupsIdle = NAN;
    double wakeupsClock = NAN;
    double rssMiB = NAN;
    double gapMeanMs = NAN;
    double gapDriftMs = NAN;
};

std::string Entry(int i) {
    std::string entry = "E" + std::to_string(i % 1000);
    entry.resize(6, ' ');
    entry += "Person Number " + std::to_string(i);
    entry.resize(33, ' ');
    entry += "Comment " + std::to_string(i * 7 % 1000);
    std::string number = "555-01" + std::to_string(10000 + i);
    entry.resize(74 - number.size(), ' ');
    entry += number;
    return entry;
}

class Home {
  public:
    Home() {
        std::string pattern = (fs::temp_directory_path() / "nuv-pty-bench-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The sample NUV.CNF with the clock and the port set as asked.
void WriteConfig(const std::string& sourceDir, const std::string& home, bool clock, int comPort) {
    std::ifstream in(sourceDir + "/sample/NUV.CNF", std::ios::binary);
    std::string record((std::istreambuf_iterator<char>(in)), {});
    if (record.size() < 89) {
        std::cerr << "nuv_pty_bench: cannot read " << sourceDir << "/sample/NUV.CNF\n";
        exit(2);
    }
    auto put16 = [&](size_t offset, int value) {
        record[offset] = static_cast<char>(value & 0xFF);
        record[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
    };
    put16(16, 0);  // no call log
    put16(18, comPort);
    put16(24, clock ? -1 : 0);
    std::ofstream(home + "/NUV.CNF", std::ios::binary) << record;
}

void WriteDirectory(const std::string& home, int entries) {
    std::ofstream out(home + "/NUV.DIR", std::ios::binary);
    for (int i = 0; i < entries; ++i) {
        out << Entry(i) << "\r\n";
    }
}

void WriteAbook(const std::string& home, int entries) {
    std::ofstream out(home + "/addressbook");
    out << "# abook addressbook file\n\n[format]\nprogram=abook\nversion=0.6.1\n\n";
    for (int i = 0; i < entries; ++i) {
        out << "[" << i << "]\nname=Person Number " << i << "\nphone=555-01" << 10000 + i
            << "\nnotes=Comment " << i * 7 % 1000 << "\n\n";
    }
    std::ofstream(home + "/abookrc") << "";
}

const std::map<std::string, std::string> kTerminalEnv{
    {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};

std::map<std::string, std::string> EnvWith(std::map<std::string, std::string> extra) {
    auto env = kTerminalEnv;
    for (auto& [k, v] : extra) {
        env[k] = v;
    }
    return env;
}

// Down as a terminal sends it once a program has turned on its application
// cursor keys (smkx, "ESC [ ? 1 h"), as nuvn and abook both do at start-up.
// ESC [ B is Down only in the normal mode: curses, expecting ESC O B, takes
// it for three keys it does not know and moves nothing.
constexpr const char* kDownKey = "\x1bOB";

constexpr const char* kUpKey = "\x1bOA";

// Keys that each move the selection: Down through the directory and, where
// it is shorter than the keys, Up back again, so that no key falls at an end
// where a program has nothing to do. Each is timed from the write to the
// last byte of its answer.
void TimeKeys(PtyProgram& program, int keys, int entries, Figures& figures) {
    std::vector<double> latencies, bytes;
    int sweep = std::max(entries - 1, 1);
    for (int i = 0; i < keys; ++i) {
        auto sent = Clock::now();
        program.send((i / sweep) % 2 == 0 ? kDownKey : kUpKey);
        auto burst = program.settle(std::chrono::milliseconds(30));
        if (burst.bytes == 0) {
            continue;
        }
        latencies.push_back(Ms(burst.last - sent));
        bytes.push_back(burst.bytes);
    }
    figures.keyMs = Median(latencies);
    figures.bytesPerDown = Mean(bytes);
}

double IdleWakeups(PtyProgram& program, double seconds) {
    program.settle(std::chrono::milliseconds(200));
    long before = program.switches();
    program.pump(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    return (program.switches() - before) / seconds;
}

double Repaint(PtyProgram& program) {
    program.resize(81, 25);
    program.settle(std::chrono::milliseconds(150));
    program.resize(80, 25);
    return static_cast<double>(program.settle(std::chrono::milliseconds(150)).bytes);
}

// A program started and killed as soon as `text` shows: the time it took.
double SpawnMs(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& text) {
    PtyProgram program(argv, env);
    auto shown = program.waitFor(text, std::chrono::seconds(5));
    return shown ? Ms(*shown - program.started()) : NAN;
}

// The median spawn of each program, started in turn so that the machine's
// load falls on all of them alike.
struct Spawns {
    std::vector<double> nuvn, abook;
};

Figures MeasureNuvn(const std::string& nuvn, const std::string& sourceDir, int entries, int keys,
                    const std::vector<double>& spawns) {
    Figures figures;
    Home home;
    WriteConfig(sourceDir, home.path(), false, 0);
    WriteDirectory(home.path(), entries);
    figures.spawnMs = Median(spawns);
    {
        PtyProgram program(
            {nuvn}, EnvWith({{"NUV_HOME", home.path()}, {"NUV_COM1", ""}, {"NUV_COM2", ""}}));
        program.waitFor("Press Any Key", std::chrono::seconds(5));
        program.settle(std::chrono::milliseconds(400));
        program.send(" ");
        program.waitFor("Person Number", std::chrono::seconds(5));
        program.settle(std::chrono::milliseconds(300));
        TimeKeys(program, keys, entries, figures);
        figures.repaintBytes = Repaint(program);
        figures.wakeupsIdle = IdleWakeups(program, 3.0);
        figures.rssMiB = program.peakRssMiB();
    }
    WriteConfig(sourceDir, home.path(), true, 0);
    {
        PtyProgram program(
            {nuvn}, EnvWith({{"NUV_HOME", home.path()}, {"NUV_COM1", ""}, {"NUV_COM2", ""}}));
        program.waitFor("Press Any Key", std::chrono::seconds(5));
        program.settle(std::chrono::milliseconds(300));
        program.send(" ");
        program.waitFor("Person Number", std::chrono::seconds(5));
        figures.wakeupsClock = IdleWakeups(program, 3.0);
    }
    return figures;
}

// A modem stand-in: the master side of a pty, raw, its slave named to nuvn.
// The slave stays open here too: nuvn opens the port for each command and
// closes it again, and a pty whose slave nobody holds reads as hung up
// (EIO) on the master, which would end a collection before the command.
struct ModemPty {
    int master = -1;
    int held = -1;
    std::string slave;
    ModemPty() {
        char name[256];
        if (openpty(&master, &held, name, nullptr, nullptr) != 0) {
            perror("openpty");
            exit(2);
        }
        termios raw{};
        tcgetattr(held, &raw);
        cfmakeraw(&raw);
        tcsetattr(held, TCSANOW, &raw);
        slave = name;
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~ModemPty() {
        close(held);
        close(master);
    }
    // Bytes and their arrival times, until `quiet` passes without one.
    void collect(std::vector<std::pair<char, Clock::time_point>>& bytes, Clock::duration quiet) {
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, std::chrono::duration_cast<std::chrono::milliseconds>(quiet).count()) <=
                0) {
                return;
            }
            char buffer[256];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) {
                return;
            }
            auto now = Clock::now();
            for (ssize_t i = 0; i < n; ++i) {
                bytes.emplace_back(buffer[i], now);
            }
        }
    }
};

void MeasureModemPacing(const std::string& nuvn, const std::string& sourceDir, Figures& figures) {
    Home home;
    WriteConfig(sourceDir, home.path(), false, 1);
    WriteDirectory(home.path(), 12);
    ModemPty modem;
    PtyProgram program(
        {nuvn}, EnvWith({{"NUV_HOME", home.path()}, {"NUV_COM1", modem.slave}, {"NUV_COM2", ""}}));
    program.waitFor("Press Any Key", std::chrono::seconds(5));
    program.settle(std::chrono::milliseconds(300));
    program.send(" ");
    std::vector<std::pair<char, Clock::time_point>> setup;
    program.waitFor("Person Number", std::chrono::seconds(5));
    modem.collect(setup, std::chrono::milliseconds(600));
    program.settle(std::chrono::milliseconds(100));
    std::vector<std::pair<char, Clock::time_point>> dial;
    program.send("\r");
    modem.collect(dial, std::chrono::milliseconds(400));
    std::vector<double> gaps;
    for (size_t i = 1; i < dial.size(); ++i) {
        gaps.push_back(Ms(dial[i].second - dial[i - 1].second));
    }
    figures.gapMeanMs = Mean(gaps);
    if (gaps.size() >= 4) {
        size_t half = gaps.size() / 2;
        std::vector<double> first(gaps.begin(), gaps.begin() + half),
            second(gaps.begin() + half, gaps.end());
        figures.gapDriftMs = Mean(second) - Mean(first);
    }
    program.send(" ");
    program.settle(std::chrono::milliseconds(200));
    program.send("\x1b");
    program.settle(std::chrono::milliseconds(200));
    program.send("y");
    program.settle(std::chrono::milliseconds(300));
}

std::vector<std::string> AbookCommand(const Home& home) {
    return {"abook", "--config", home.path() + "/abookrc", "--datafile",
            home.path() + "/addressbook"};
}

Spawns MeasureSpawns(const std::string& nuvn, const std::string& sourceDir, int entries, int times,
                     bool haveAbook) {
    Spawns spawns;
    Home nuvnHome, abookHome;
    WriteConfig(sourceDir, nuvnHome.path(), false, 0);
    WriteDirectory(nuvnHome.path(), entries);
    WriteAbook(abookHome.path(), entries);
    auto nuvnEnv = EnvWith({{"NUV_HOME", nuvnHome.path()}, {"NUV_COM1", ""}, {"NUV_COM2", ""}});
    for (int i = 0; i < times; ++i) {
        spawns.nuvn.push_back(SpawnMs({nuvn}, nuvnEnv, "Press Any Key"));
        if (haveAbook) {
            spawns.abook.push_back(SpawnMs(AbookCommand(abookHome),
                                           EnvWith({{"HOME", abookHome.path()}}), "Person Number"));
        }
    }
    return spawns;
}

Figures MeasureAbook(int entries, int keys, const std::vector<double>& spawns) {
    Figures figures;
    Home home;
    WriteAbook(home.path(), entries);
    figures.spawnMs = Median(spawns);
    PtyProgram program(AbookCommand(home), EnvWith({{"HOME", home.path()}}));
    program.waitFor("Person Number", std::chrono::seconds(5));
    program.settle(std::chrono::milliseconds(300));
    TimeKeys(program, keys, entries, figures);
    figures.repaintBytes = Repaint(program);
    figures.wakeupsIdle = IdleWakeups(program, 3.0);
    figures.rssMiB = program.peakRssMiB();
    return figures;
}

// minicom on a pty whose other end echoes, as a modem in command mode does;
// its key is a letter, which it sends to the line and shows when it comes back.
Figures MeasureMinicom(int keys) {
    Figures figures;
    Home home;
    ModemPty modem;
    std::ofstream(home.path() + "/.minirc.dfl")
        << "pu port " << modem.slave << "\npu minit\npu mreset\n";
    PtyProgram program({"minicom", "-o", "-D", modem.slave}, EnvWith({{"HOME", home.path()}}));
    if (auto shown = program.waitFor("Welcome to minicom", std::chrono::seconds(5))) {
        figures.spawnMs = Ms(*shown - program.started());
    }
    program.settle(std::chrono::milliseconds(300));
    std::vector<double> latencies, bytes;
    for (int i = 0; i < keys; ++i) {
        auto sent = Clock::now();
        program.send("a");
        // Echo what minicom sends to the line at once, while its screen is read.
        PtyProgram::Burst burst;
        auto deadline = Clock::now() + std::chrono::milliseconds(300);
        while (Clock::now() < deadline) {
            char buffer[256];
            ssize_t n = read(modem.master, buffer, sizeof buffer);
            if (n > 0) {
                (void)!write(modem.master, buffer, n);
            }
            auto got = program.settle(std::chrono::milliseconds(1), std::chrono::milliseconds(1));
            if (got.bytes > 0) {
                burst.bytes += got.bytes;
                burst.last = got.last;
            } else if (burst.bytes > 0 &&
                       Clock::now() - burst.last > std::chrono::milliseconds(30)) {
                break;
            }
        }
        if (burst.bytes > 0) {
            latencies.push_back(Ms(burst.last - sent));
            bytes.push_back(burst.bytes);
        }
    }
    figures.keyMs = Median(latencies);
    figures.bytesPerDown = Mean(bytes);
    figures.wakeupsIdle = IdleWakeups(program, 3.0);
    figures.rssMiB = program.peakRssMiB();
    return figures;
}

std::string Cell(double value, int precision = 2) {
    if (std::isnan(value)) {
        return "-";
    }
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(precision);
    out << value;
    return out.str();
}

std::string Ratio(double ours, double theirs) {
    if (std::isnan(ours) || std::isnan(theirs) || theirs == 0) {
        return "-";
    }
    return Cell(ours / theirs) + "x";
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
    std::string nuvn;
    std::vector<int> sizes{12, 800, 10000};
    int keys = 60;
    int spawnTimes = 7;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--nuvn" && i + 1 < argc) {
            nuvn = argv[++i];
        } else if (arg == "--entries" && i + 1 < argc) {
            sizes.clear();
            std::stringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ',')) {
                sizes.push_back(std::stoi(item));
            }
        } else if (arg == "--keys" && i + 1 < argc) {
            keys = std::stoi(argv[++i]);
        } else if (arg == "--spawns" && i + 1 < argc) {
            spawnTimes = std::max(1, std::stoi(argv[++i]));
        } else {
            std::cerr << "usage: nuv_pty_bench [--nuvn PATH] [--entries N[,N...]] [--keys N] "
                         "[--spawns N]\n";
            return 2;
        }
    }
    std::string sourceDir = NUV_SOURCE_DIR;
    if (nuvn.empty()) {
        nuvn = fs::path(fs::read_symlink("/proc/self/exe")).parent_path() / "nuvn";
    }
    signal(SIGPIPE, SIG_IGN);
    std::cout << "nuv_pty_bench: 80x25 ptys drained at full speed; load average " << LoadAverage()
              << "; " << sysconf(_SC_NPROCESSORS_ONLN) << " cores\n";
    bool haveMinicom = system("command -v minicom >/dev/null 2>&1") == 0;
    bool haveAbook = system("command -v abook >/dev/null 2>&1") == 0;
    std::optional<Figures> minicom;
    if (haveMinicom) {
        minicom = MeasureMinicom(keys);
    }
    Figures pacing;
    MeasureModemPacing(nuvn, sourceDir, pacing);
    for (int entries : sizes) {
        Spawns spawns = MeasureSpawns(nuvn, sourceDir, entries, spawnTimes, haveAbook);
        Figures ours = MeasureNuvn(nuvn, sourceDir, entries, keys, spawns.nuvn);
        Figures theirs;
        if (haveAbook) {
            theirs = MeasureAbook(entries, keys, spawns.abook);
        }
        std::cout << "\n" << entries << " entries\n";
        std::printf("%-38s %10s %10s %10s %12s\n", "measure", "nuvn", "abook", "minicom",
                    "nuvn/abook");
        auto row = [&](const char* name, double a, double b, double c, int precision = 2) {
            std::printf("%-38s %10s %10s %10s %12s\n", name, Cell(a, precision).c_str(),
                        Cell(b, precision).c_str(), Cell(c, precision).c_str(),
                        Ratio(a, b).c_str());
        };
        double m = NAN;
        row("spawn to first screen, ms", ours.spawnMs, theirs.spawnMs,
            minicom ? minicom->spawnMs : m);
        row("key to screen, median ms", ours.keyMs, theirs.keyMs, minicom ? minicom->keyMs : m, 3);
        row("bytes per Down key", ours.bytesPerDown, theirs.bytesPerDown,
            minicom ? minicom->bytesPerDown : m, 0);
        row("bytes for a full repaint", ours.repaintBytes, theirs.repaintBytes, m, 0);
        row("wake-ups/s waiting, clock off", ours.wakeupsIdle, theirs.wakeupsIdle,
            minicom ? minicom->wakeupsIdle : m, 1);
        row("wake-ups/s waiting, clock on", ours.wakeupsClock, m, m, 1);
        row("peak RSS, MiB", ours.rssMiB, theirs.rssMiB, minicom ? minicom->rssMiB : m);
    }
    std::printf(
        "\nmodem command bytes: mean gap %s ms (goal 10 ms, within 1%%), drift over the "
        "command %s ms\n",
        Cell(pacing.gapMeanMs, 3).c_str(), Cell(pacing.gapDriftMs, 3).c_str());
    return 0;
}
