#pragma once

// A PC for the benchmarks: a virtual clock and scripted keys, drive C: a
// fresh temporary directory holding C:\NUV\NUV.CNF and a C:\NUV\NUV.DIR of
// numbered entries; removed again at the end.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "config/config_record.h"
#include "config/settings.h"
#include "entries/directory_table.h"
#include "host/posix_file_system.h"
#include "pc/clock.h"
#include "pc/event_loop.h"
#include "pc/output_sink.h"
#include "pc/pc.h"
#include "pc/speaker.h"
#include "virtual/captured_output.h"
#include "virtual/scripted_keyboard.h"
#include "virtual/virtual_clock.h"
#include "virtual/virtual_event_loop.h"

namespace nuvbench {

class BenchPc {
  public:
    BenchPc(const nuv::Settings& settings, int entries) {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "nuv-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        fs::create_directories(root_ + "/NUV");
        nuv::ConfigRecord record = nuv::EncodeRecord(settings);
        std::ofstream(root_ + "/NUV/NUV.CNF", std::ios::binary)
            .write(reinterpret_cast<const char*>(record.data()), record.size());
        std::ofstream directory(root_ + "/NUV/NUV.DIR", std::ios::binary);
        for (int i = 0; i < entries; ++i) directory << entry(i) << "\r\n";
        directory.close();
        pc::PcConfig config;
        config.dos.fileSystemRoot = root_;
        config.dos.currentDirectory = "\\";
        pc_ = std::make_unique<pc::Pc>(pc::MachineBackends{clock_, events_, speaker_, output_},
                                       files_, config);
        keys_ = std::make_unique<pc::ScriptedKeyboard>(pc_->machine().keyboard());
        events_.addInput(keys_.get());
    }
    ~BenchPc() {
        keys_.reset();
        pc_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    BenchPc(const BenchPc&) = delete;
    BenchPc& operator=(const BenchPc&) = delete;

    // Entry i of the directory, as the pty comparison (bench/programs)
    // writes it for nuvn: initials, name, a comment and the number flush
    // with the last column.
    static std::string entry(int i) {
        std::string text = "E" + std::to_string(i % 1000);
        text.resize(6, ' ');
        text += "Person Number " + std::to_string(i);
        text.resize(33, ' ');
        text += "Comment " + std::to_string(i * 7 % 1000);
        std::string number = "555-01" + std::to_string(10000 + i);
        text.resize(nuv::kEntryWidth - number.size(), ' ');
        text += number;
        return text;
    }

    pc::ScriptedKeyboard& keys() { return *keys_; }
    pc::Machine& machine() { return pc_->machine(); }
    // Runs NUVN.EXE in C:\NUV until it ends or the key script runs out.
    void run(pc::Program& program, const std::string& tail = {}) {
        try {
            pc_->exec(program, "C:\\NUV\\NUVN.EXE", tail);
        } catch (const pc::InputExhausted&) {
        }
    }

  private:
    std::string root_;
    pc::VirtualClock clock_;
    pc::VirtualEventLoop events_{clock_};
    pc::SilentSpeaker speaker_;
    pc::CapturedOutput output_;
    pc::PosixFileSystem files_;
    std::unique_ptr<pc::Pc> pc_;
    std::unique_ptr<pc::ScriptedKeyboard> keys_;
};

}  // namespace nuvbench
