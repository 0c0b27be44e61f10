#include "programs/common/host_main.h"
#include "programs/common/deferred_speaker.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "host/host_serial_ports.h"
#include "host/poll_event_loop.h"
#include "host/posix_file_system.h"
#include "host/real_clock.h"
#include "host/serial_exit.h"
#include "host/stdout_sink.h"
#include "host/terminal/terminal_capabilities.h"
#include "host/terminal/terminal_console.h"
#include "host/terminal/terminal_session.h"
#include "host/terminal/terminal_speaker.h"
#include "pc/clock.h"
#include "pc/event_loop.h"
#include "pc/output_sink.h"
#include "pc/pc.h"
#include "pc/speaker.h"
#include "programs/common/host_program.h"
#include "programs/common/host_setup.h"
#include "programs/common/program_home.h"

namespace nuv {

namespace {

// Standard output as the program writes it, noting whether a dialer said
// that it found no NUV.CNF.
class WatchedOutput : public pc::OutputSink {
  public:
    void write(std::string_view bytes) override {
        out_.write(bytes);
        recent_.append(bytes);
        if (recent_.find("NUV.CNF Not Found") != std::string::npos) configMissing_ = true;
        if (recent_.size() > 64) recent_.erase(0, recent_.size() - 64);
    }
    bool configMissing() const { return configMissing_; }

  private:
    pc::StdoutSink out_;
    std::string recent_;
    bool configMissing_ = false;
};

}  // namespace

int RunOnHost(pc::Program& program, const char* programFileName, int argc, const char* const* argv,
              const HostOptions& options) {
    const std::string name = HostProgramName(programFileName);
    auto serialPortInUse = [&options] {
        return options.serialPortInUse ? options.serialPortInUse() : 0;
    };
    if (std::optional<int> answered = AnswerHostOption(name, argc, argv)) return *answered;
    const pc::ProgramHome home = pc::chooseProgramHome(pc::programHomeInputs(argv[0]));
    std::optional<pc::MadeDirectories> madeHome;
    if (name == "nuvc" && home.kind == pc::ProgramHomeKind::UserConfig) {
        madeHome.emplace(home.directory);
    }

    pc::RealClock clock;
    pc::PollEventLoop events(clock);
    WatchedOutput standardOutput;
    pc::PosixFileSystem hostFiles;
    DeferredSpeaker speaker;

    // The terminal shows the machine's screen from its top-left corner.
    const pc::TerminalCapabilities terminal = UserTerminal();
    pc::PcConfig config = HostPcConfig(home, terminal);

    // Declared before the PC so that they outlive it: the terminal is given
    // back only after the machine is gone.
    std::unique_ptr<pc::TerminalSession> session;
    std::unique_ptr<pc::TerminalSpeaker> terminalSpeaker;
    // A signal that ends the process hangs up the modem lines once the
    // terminal is back.
    pc::setSessionExitHook(&pc::serial_exit::leaveAll);
    int exitCode = 0;
    std::string serialMessage;
    {
        pc::Pc machine({clock, events, speaker, standardOutput}, hostFiles, config);
        // DOS spells the program's directory in upper case; found from here
        // without reading /tmp or a home directory entry by entry.
        machine.dos().learnSpelling(home.directory);
        pc::HostSerialPorts serialPorts(machine.machine(), events, pc::serialDevicePaths());
        std::unique_ptr<pc::TerminalConsole> console;
        auto serialProblem = [&] {
            int port = serialPortInUse();
            if (port == 0) return std::string();
            std::string message = serialPorts.message(port, port == 2 ? "NUV_COM2" : "NUV_COM1");
            return message.empty() ? message : name + ": " + message;
        };

        // The terminal is taken over only when the program first waits, that
        // is once it shows a screen: the syntax text and the start-up messages
        // go to standard output as plain lines, redirectable to a file.
        machine.machine().addIdleObserver([&] {
            if (session) return;
            std::optional<pc::TerminalSize> now = pc::queryTerminalSize();
            if (!now) {
                PrintHostMessage(name + ": needs a terminal to show its window");
                throw pc::ProgramTerminated{0};
            }
            if (auto message = pc::terminalTooSmallMessage(*now)) {
                PrintHostMessage(*message);
                throw pc::ProgramTerminated{0};
            }
            if (!CheckTerminalType(name, terminal)) throw pc::ProgramTerminated{0};
            if (std::string problem = serialProblem(); !problem.empty()) PrintHostMessage(problem);
            pc::TerminalSessionOptions sessionOptions;
            // Draw at once; the terminal's answers come in with the keys.
            sessionOptions.awaitReplies = false;
            sessionOptions.capabilities = terminal;
            session = std::make_unique<pc::TerminalSession>(sessionOptions);
            terminalSpeaker = std::make_unique<pc::TerminalSpeaker>(*session);
            speaker.attach(terminalSpeaker.get());
            pc::TerminalConsoleOptions consoleOptions;
            consoleOptions.escapeTimeout = pc::escapeDelayFrom(std::getenv("ESCDELAY"));
            console = std::make_unique<pc::TerminalConsole>(machine.machine(), events, *session,
                                                            consoleOptions);
        });

        std::string programPath = HostProgramPath(programFileName, home);
        std::string tail = pc::commandTailFromArguments(argc, argv);
        pc::ExecResult result = machine.exec(program, programPath, tail);
        console.reset();
        speaker.attach(nullptr);
        exitCode = result.exitCode;
        // Said again once the terminal is back, with what was found only
        // when the program opened the port.
        serialMessage = serialProblem();
    }
    terminalSpeaker.reset();
    session.reset();
    pc::setSessionExitHook(nullptr);
    if (!serialMessage.empty()) PrintHostMessage(serialMessage);
    if (standardOutput.configMissing()) {
        PrintHostMessage(NoConfigMessage(name, home));
    }
    return exitCode;
}

}  // namespace nuv
