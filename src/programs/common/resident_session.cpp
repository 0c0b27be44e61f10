#include "programs/common/resident_session.h"
#include "programs/common/deferred_speaker.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/host_serial_ports.h"
#include "host/poll_event_loop.h"
#include "host/posix_file_system.h"
#include "host/real_clock.h"
#include "host/serial_exit.h"
#include "host/session/emulated_screen.h"
#include "host/session/hosted_shell.h"
#include "host/session/session_keyboard.h"
#include "host/session/session_output.h"
#include "host/session/session_socket.h"
#include "host/session/terminal_modes.h"
#include "host/session/text_mirror.h"
#include "host/terminal/terminal_capabilities.h"
#include "host/terminal/terminal_session.h"
#include "host/terminal/terminal_speaker.h"
#include "pc/pc.h"
#include "pc/speaker.h"
#include "programs/common/host_program.h"
#include "programs/common/host_setup.h"
#include "programs/common/program_home.h"

namespace nuv {

namespace {

// Where the session's keyboard watch sits: an address no program or DOS
// uses, like an option ROM's.
constexpr pc::FarPtr kKeyboardWatch{0xC800, 0x0000};
// The session's foreground program: only its PSP and a buffer for output.
constexpr const char* kFeederPath = "C:\\NUVSHELL.COM";

// What a session ended by a signal owes: no socket left behind, no modem off-hook.
void LeaveSession() {
    pc::SessionServer::removeFilesAtExit();
    pc::serial_exit::leaveAll();
}

// What the program printed, on this process's standard output: as it is
// for a file or pipe, in UTF-8 for a terminal.
void PrintProgramText(const std::string& text) {
    std::string out = ::isatty(1) ? pc::SessionOutput::dosTextToUtf8(text) : text;
    size_t written = 0;
    while (written < out.size()) {
        ssize_t n = ::write(1, out.data() + written, out.size() - written);
        if (n <= 0) return;
        written += static_cast<size_t>(n);
    }
}

class ResidentSession {
  public:
    ResidentSession(const ResidentProgramFactory& makeProgram, const char* programFileName,
                    const char* argv0, std::function<int()> modemPort)
        : makeProgram_(makeProgram),
          name_(HostProgramName(programFileName)),
          modemPort_(std::move(modemPort)) {
        home_ = pc::chooseProgramHome(pc::programHomeInputs(argv0));
        programPath_ = HostProgramPath(programFileName, home_);
    }

    // The screen's thread stops before the screen goes.
    ~ResidentSession() { output_.detach(); }

    int boot(const std::string& tail);
    // What to say on standard error once the session is gone; "" for nothing.
    const std::string& lastWord() const { return lastWord_; }

  private:
    pc::Machine& machine() { return pc_->machine(); }
    pc::Program& newProgram() {
        programs_.push_back({makeProgram_([this](bool up) {
                                 if (shell_) shell_->windowChanged(up);
                             }),
                             0});
        return *programs_.back().program;
    }
    void forgetUnloadedCopies();
    bool takeTerminal(pc::TerminalSize size);
    // Why the modem's device cannot be used, for the user; "" when it can.
    std::string serialProblem() const;
    // A host message while the session holds the terminal; said again on
    // standard error when the session ends if `sayAgain`.
    void sayUnderBanner(const std::string& message, bool sayAgain = true);
    void serveRequests();
    void runRequest(const pc::SessionServer::Request& request);

    const ResidentProgramFactory& makeProgram_;
    std::string name_;
    std::function<int()> modemPort_;
    std::string lastWord_;
    std::string saidUnderBanner_;  // besides the serial device's problem
    pc::ProgramHome home_;
    std::string programPath_;

    pc::RealClock clock_;
    pc::PollEventLoop events_{clock_};
    pc::PosixFileSystem files_;
    DeferredSpeaker speaker_;
    pc::SessionOutput output_;
    // The terminal is given back only after the machine is gone.
    std::unique_ptr<pc::TerminalSession> terminal_;
    std::unique_ptr<pc::TerminalSpeaker> terminalSpeaker_;
    std::unique_ptr<pc::Pc> pc_;
    // A copy that stays resident stays while DOS keeps its memory: its
    // handlers live in it. They go before the machine, whose handlers their
    // destructors unbind. A later run that ended without staying ("Already
    // Loaded", /U) goes when it ends, and a copy /U unloaded goes then, or a
    // long session would keep one for every nuvr typed. The first copy, the
    // one that booted the session, always stays (the modem's port is read
    // from it).
    struct Copy {
        std::unique_ptr<pc::Program> program;
        uint16_t psp;  // while resident
    };
    std::vector<Copy> programs_;
    pc::EmulatedScreen screen_{25, 80};
    pc::TerminalModes modes_;
    std::unique_ptr<pc::TextMirror> mirror_;
    std::unique_ptr<pc::SessionKeyboard> keyboard_;
    std::unique_ptr<pc::HostSerialPorts> serial_;
    std::unique_ptr<pc::SessionServer> server_;
    std::unique_ptr<pc::HostedShell> shell_;
};

int ResidentSession::boot(const std::string& tail) {
    pc::TerminalCapabilities caps = UserTerminal();
    pc::PcConfig config = HostPcConfig(home_, caps);
    pc_ = std::make_unique<pc::Pc>(pc::MachineBackends{clock_, events_, speaker_, output_}, files_,
                                   config);
    // As for nuvn: DOS's upper-case name of the program's directory found
    // without reading the directories above it entry by entry.
    pc_->dos().learnSpelling(home_.directory);
    mirror_ = std::make_unique<pc::TextMirror>(machine());
    screen_.setLeftRightMargins(caps.leftRightMargins);
    pc::KeyDecoderOptions keys;
    keys.charset = caps.charset;
    keys.terminalKeys = caps.keys;
    keyboard_ = std::make_unique<pc::SessionKeyboard>(machine(), keys);
    // Below every hook a resident program puts on the keyboard interrupt.
    keyboard_->installWatch(kKeyboardWatch);
    output_.attach(
        &screen_, mirror_.get(), &modes_,
        [this](std::string_view bytes) {
            if (terminal_) terminal_->writeSoon(bytes);
        },
        [this] {
            if (terminal_) terminal_->push();
        });

    // The program starts as at a DOS prompt on a clear screen; the terminal
    // is taken only once it stays resident.
    output_.printTo(&screen_, mirror_.get());
    pc::ExecResult result = pc_->exec(newProgram(), programPath_, tail);
    std::string printed = output_.passthrough();
    if (!result.stayedResident) {
        PrintProgramText(printed);
        if (printed.find("NUV.CNF Not Found") != std::string::npos) {
            PrintHostMessage(NoConfigMessage(name_, home_));
        }
        return result.exitCode;
    }
    std::optional<pc::TerminalSize> size = pc::queryTerminalSize();
    if (!size) {
        PrintProgramText(printed);
        PrintHostMessage(name_ + ": needs a terminal to stay resident in");
        return 1;
    }
    if (auto message = pc::terminalTooSmallMessage(*size)) {
        PrintHostMessage(*message);
        return 1;
    }
    if (!CheckTerminalType(name_, caps)) return 1;
    if (!takeTerminal(*size)) return 1;

    server_ = pc::SessionServer::listen(events_);
    std::vector<std::pair<std::string, std::string>> environment;
    if (server_) {
        environment.emplace_back(pc::kSessionVariable, server_->path());
    } else {
        sayUnderBanner(name_ + ": a later " + name_ + " cannot reach this session (no socket)");
        environment.emplace_back(pc::kSessionVariable, "");
    }
    // The serial device's problem is looked at again at the end.
    if (std::string problem = serialProblem(); !problem.empty()) sayUnderBanner(problem, false);
    shell_ = std::make_unique<pc::HostedShell>(pc::HostedShell::Parts{
        machine(), events_, *terminal_, screen_, *mirror_, modes_, *keyboard_, output_});
    const char* shell = std::getenv("SHELL");
    std::string shellPath = shell && *shell ? shell : "/bin/sh";
    if (!shell_->start({shellPath}, environment)) {
        int error = errno;
        shell_.reset();
        terminal_.reset();
        PrintHostMessage(name_ + ": cannot start " + shellPath + ": " + std::strerror(error));
        return 1;
    }
    pc::HostedShellFeeder feeder(*shell_, [this] { serveRequests(); });
    pc::ExecOptions options;
    options.dataParagraphs = pc::HostedShell::kPieceParagraphs;
    pc_->exec(feeder, kFeederPath, "", options);

    // Whatever the hosted programs left switched on goes off with the session.
    output_.settle();
    std::string off = pc::TerminalModes::plainBytes();
    if (modes_.keyboardFlags() != 0) off += "\x1b[=0;1u";
    terminal_->write(off);
    shell_.reset();
    // Said again once the terminal is back (the serial device with what was
    // found when the window last opened the port).
    lastWord_ = saidUnderBanner_;
    if (std::string problem = serialProblem(); !problem.empty()) {
        if (!lastWord_.empty()) lastWord_ += "\n";
        lastWord_ += problem;
    }
    return 0;
}

void ResidentSession::sayUnderBanner(const std::string& message, bool sayAgain) {
    // The terminal is the session's now: what is said there goes where the
    // emulated screen has it too, before the shell's first prompt.
    output_.write(message + "\r\n");
    if (!sayAgain) return;
    if (!saidUnderBanner_.empty()) saidUnderBanner_ += "\n";
    saidUnderBanner_ += message;
}

std::string ResidentSession::serialProblem() const {
    int port = modemPort_ ? modemPort_() : 0;
    if (port == 0 || !serial_) return {};
    std::string message = serial_->message(port, port == 2 ? "NUV_COM2" : "NUV_COM1");
    return message.empty() ? message : name_ + ": " + message;
}

bool ResidentSession::takeTerminal(pc::TerminalSize size) {
    // Cells the program painted itself (the banner's colours) join what it printed.
    mirror_->adoptMachineCells(screen_);
    pc::TerminalSessionOptions options;
    options.keyboardProtocol = false;
    options.applicationKeypad = false;
    options.bracketedPaste = false;
    options.writeBehind = true;
    // A session ended by a signal cannot ask what the hosted programs left on.
    options.restoreFirst = pc::TerminalModes::plainBytes();
    try {
        terminal_ = std::make_unique<pc::TerminalSession>(options);
    } catch (const std::exception& e) {
        PrintHostMessage(name_ + ": " + e.what());
        return false;
    }
    if (terminal_->alternateScreen())
        output_.setReentry(terminal_->capabilities().enterAlternateScreen);
    terminalSpeaker_ = std::make_unique<pc::TerminalSpeaker>(*terminal_);
    speaker_.attach(terminalSpeaker_.get());
    serial_ = std::make_unique<pc::HostSerialPorts>(machine(), events_, pc::serialDevicePaths());
    screen_.resize(size.rows, size.columns);
    std::string out = "\x1b[0m\x1b[H\x1b[2J";
    out += screen_.paintRows(0, screen_.rows());
    out += "\x1b[" + std::to_string(screen_.cursorRow() + 1) + ";" +
           std::to_string(screen_.cursorColumn() + 1) + "H\x1b[?25h";
    terminal_->write(out);
    mirror_->updateAll(screen_);
    return true;
}

// Right after each later run, so that a freed PSP taken again by a copy
// loaded later is never mistaken for the old one's.
void ResidentSession::forgetUnloadedCopies() {
    std::vector<pc::MemoryArena::Block> blocks = pc_->dos().memoryArena().blocks();
    auto holdsMemory = [&blocks](uint16_t psp) {
        return std::any_of(blocks.begin(), blocks.end(),
                           [psp](const pc::MemoryArena::Block& b) { return b.owner == psp; });
    };
    // An empty chain is a broken one: nothing is let go of then.
    if (blocks.empty()) return;
    for (size_t i = programs_.size(); i-- > 1;) {
        if (programs_[i].psp != 0 && !holdsMemory(programs_[i].psp))
            programs_.erase(programs_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void ResidentSession::serveRequests() {
    if (!server_) return;
    server_->expire(clock_.now());
    while (std::optional<pc::SessionServer::Request> request = server_->takeRequest()) {
        runRequest(*request);
    }
}

void ResidentSession::runRequest(const pc::SessionServer::Request& request) {
    // The copy prints onto a copy of the screen as DOS would put it there,
    // so that what it reads back (the banner's rows) is right; the terminal
    // never shows that copy: the text goes to the client, which prints it.
    output_.setPipelined(false);
    pc::EmulatedScreen console(mirror_->rows(), mirror_->columns());
    pc::TextMirror consoleMirror(machine());
    pc::TextScreen shown = pc::captureScreen(machine());
    for (int r = 0; r < shown.rows && r < console.rows(); ++r) {
        for (int c = 0; c < shown.columns && c < console.columns(); ++c) {
            console.setCell(r, c, pc::TextMirror::screenCellFor(shown.cell(r, c)));
        }
    }
    console.write("\x1b[" + std::to_string(shown.cursorRow + 1) + ";" +
                  std::to_string(shown.cursorColumn + 1) + "H");
    output_.printTo(&console, &consoleMirror);
    pc::Program& copy = newProgram();
    pc::ExecResult result = pc_->exec(copy, programPath_, request.tail);
    if (result.stayedResident) {
        programs_.back().psp = result.psp;
    } else {
        programs_.pop_back();  // the copy just run
    }
    forgetUnloadedCopies();
    std::string printed = output_.passthrough();
    mirror_->updateAll(screen_);
    server_->reply(request, printed, result.loadError != 0 ? 1 : result.exitCode);
}

}  // namespace

int RunResident(const ResidentProgramFactory& makeProgram, const char* programFileName, int argc,
                const char* const* argv, std::function<int()> modemPort) {
    const std::string name = HostProgramName(programFileName);
    if (std::optional<int> answered = AnswerHostOption(name, argc, argv)) return *answered;
    std::string tail = pc::commandTailFromArguments(argc, argv);
    if (const char* session = std::getenv(pc::kSessionVariable); session && *session) {
        pc::SessionAnswer answer = pc::askSession(session, tail);
        switch (answer.status) {
            case pc::SessionAnswer::Status::Done:
                PrintProgramText(answer.output);
                return answer.exitCode;
            case pc::SessionAnswer::Status::Failed:
                PrintHostMessage(name + ": the session of this terminal did not answer");
                return 1;
            case pc::SessionAnswer::Status::NoSession:
                // A name left over from a session that is gone, or not ours: start our own.
                break;
        }
    }
    pc::setSessionExitHook(&LeaveSession);
    int exitCode = 0;
    std::string lastWord;
    {
        ResidentSession session(makeProgram, programFileName, argc > 0 ? argv[0] : name.c_str(),
                                std::move(modemPort));
        exitCode = session.boot(tail);
        lastWord = session.lastWord();
    }
    pc::setSessionExitHook(nullptr);
    if (!lastWord.empty()) PrintHostMessage(lastWord);
    return exitCode;
}

}  // namespace nuv
