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
        for (int i = 0; i < entries; ++i) {
            std::string entry = "E" + std::to_string(i) + "    Person Number " + std::to_string(i);
            entry.resize(60, ' ');
            entry += "  555-0100-" + std::to_string(1000 + i);
            entry.resize(nuv::kEntryWidth, ' ');
            directory << entry << "\r\n";
        }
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
