#pragma once

// A whole test PC: machine, BIOS and DOS on a virtual clock, with scripted
// keys, a recording speaker, captured standard output and a fresh temporary
// directory as drive C:\ (removed when the rig goes away).
//
//   nuvtest::PcRig rig({.start = {2026, 3, 1, 9, 30}, .dosMajor = 5});
//   rig.writeFile("C:\\NUV\\NUV.CNF", bytes);           // files on drive C:
//   rig.keys().press("F1").type("smith").press("Enter"); // the key script
//   auto run = rig.run(program, "C:\\NUV\\NUVN.EXE", "/B");
//   EXPECT_TRUE(run.inputExhausted);                     // the script ran out
//   EXPECT_EQ(rig.text(15, 2, 4), "NUVn");               // 1-based row, column
//   EXPECT_EQ(rig.attribute(20, 2), 0x70);
//   EXPECT_EQ(rig.output().text(), "...\r\n");           // DOS standard output
//   rig.faults().diskFullAfter(100);                     // a disk that fills up
//
//   nuvtest::LambdaProgram program([&](const pc::ProgramContext& ctx) {
//       nuv::DosServices dos(ctx.machine, {ctx.dataSegment, 0});
//       ...
//   });
//
// A program ends its run() when it returns, ends through DOS (4Ch, 31h), or
// waits for a key after the script is used up (pc::InputExhausted).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/posix_file_system.h"
#include "pc/clock.h"
#include "pc/display_adapter.h"
#include "pc/dos/program.h"
#include "pc/event_loop.h"
#include "pc/file_system.h"
#include "pc/output_sink.h"
#include "pc/pc.h"
#include "pc/speaker.h"
#include "pc/text_screen.h"
#include "support/screen_teletype.h"
#include "support/virtual_backends.h"
#include "virtual/captured_output.h"
#include "virtual/fault_injecting_file_system.h"
#include "virtual/recording_speaker.h"
#include "virtual/scripted_keyboard.h"
#include "virtual/virtual_clock.h"
#include "virtual/virtual_event_loop.h"

namespace nuvtest {

struct RigOptions {
    pc::WallTime start{2026, 1, 15, 10, 30, 0, 0, 4};
    pc::AdapterKind adapter = pc::AdapterKind::VgaColor;
    int rows = 25;
    int columns = 80;
    uint8_t dosMajor = 5;
    uint8_t dosMinor = 0;
    std::string currentDirectory = "\\";  // on C:, made when missing
    // Standard output also lands on the text screen at the BIOS cursor, as
    // DOS prints on the console (still captured in output()).
    bool outputOnScreen = false;
};

// A program whose run() is a lambda: the quickest way to put test code
// into a loaded program with its own PSP and data segment.
class LambdaProgram : public pc::Program {
  public:
    explicit LambdaProgram(std::function<void(const pc::ProgramContext&)> body)
        : body_(std::move(body)) {}
    void run(const pc::ProgramContext& context) override { body_(context); }

  private:
    std::function<void(const pc::ProgramContext&)> body_;
};

class PcRig {
  public:
    explicit PcRig(RigOptions options = {});
    ~PcRig();
    PcRig(const PcRig&) = delete;
    PcRig& operator=(const PcRig&) = delete;

    pc::Pc& pc() { return *pc_; }
    pc::Machine& machine() { return pc_->machine(); }
    pc::Dos& dos() { return pc_->dos(); }
    pc::VirtualClock& clock() { return backends_.clock; }
    pc::ScriptedKeyboard& keys() { return *keys_; }
    // Where further scripted inputs go (they must outlive the runs they feed).
    pc::VirtualEventLoop& events() { return backends_.events; }
    pc::RecordingSpeaker& speaker() { return backends_.speaker; }
    pc::CapturedOutput& output() { return backends_.output; }
    // The disk under drive C:: tell it to fill up or fail.
    pc::FaultInjectingFileSystem& faults() { return faults_; }

    // Drive C: on the host. DOS paths here ("C:\NUV\NUV.CNF") map one to one
    // onto host names below root(), spelled as given.
    const std::string& root() const { return root_; }
    std::string hostPath(std::string_view dosPath) const;
    void writeFile(std::string_view dosPath, std::string_view bytes);  // makes its directories
    std::string readFile(std::string_view dosPath) const;              // "" when missing
    bool fileExists(std::string_view dosPath) const;
    void makeDirectory(std::string_view dosPath);

    struct RunResult {
        pc::ExecResult exec;
        bool inputExhausted = false;  // ended by waiting for a key the script did not have
    };
    RunResult run(pc::Program& program, const std::string& dosProgramPath,
                  const std::string& commandTail = {}, pc::ExecOptions options = {});

    // The active text page.
    pc::TextScreen screen();
    std::string text(int row, int column, int length);  // 1-based
    std::string rowText(int row);
    uint8_t attribute(int row, int column);  // 1-based
    uint8_t character(int row, int column);  // 1-based

  private:
    static std::string makeTemporaryDirectory();

    std::string root_;
    VirtualBackends backends_;
    TeeOutput output_{backends_.output};
    std::unique_ptr<ScreenTeletype> teletype_;
    pc::PosixFileSystem hostFiles_;
    pc::FaultInjectingFileSystem faults_{hostFiles_};
    std::unique_ptr<pc::Pc> pc_;
    std::unique_ptr<pc::ScriptedKeyboard> keys_;
};

}  // namespace nuvtest
