/*
 * Assembles a PC around a temporary host directory that serves as drive C:, runs programs on it
 * and reads back its screen and files. The constructor wires clock, events, speaker and output
 * into the machine, then hangs the optional teletype and the scripted keyboard on it; the
 * destructor undoes this in reverse and deletes the directory. File helpers go through hostPath
 * straight to the host, so faults set for the DOS disk don't touch them.
 */
#include "support/pc_rig.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "virtual/virtual_event_loop.h"

namespace nuvtest {

namespace fs = std::filesystem;

std::string PcRig::makeTemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "nuv-rig-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real directory name
    // afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary drive C:");
    return pattern;
}

PcRig::PcRig(RigOptions options) : root_(makeTemporaryDirectory()), backends_(options.start) {
    // The directory has to exist before the PC is built with it as its current one; root_ is
    // already set by the initializer list.
    if (options.currentDirectory != "\\") makeDirectory(options.currentDirectory);
    pc::PcConfig config;
    config.machine.adapter = options.adapter;
    config.machine.rows = options.rows;
    config.machine.columns = options.columns;
    config.dos.majorVersion = options.dosMajor;
    config.dos.minorVersion = options.dosMinor;
    config.dos.fileSystemRoot = root_;
    config.dos.currentDirectory = options.currentDirectory;
    // The machine gets the tee rather than the bare capture, so a teletype attached later still
    // receives its output.
    pc::MachineBackends machineBackends{backends_.clock, backends_.events, backends_.speaker,
                                        output_};
    pc_ = std::make_unique<pc::Pc>(machineBackends, faults_, std::move(config));
    if (options.outputOnScreen) {
        teletype_ = std::make_unique<ScreenTeletype>(pc_->machine());
        output_.attachScreen(teletype_.get());
    }
    keys_ = std::make_unique<pc::ScriptedKeyboard>(pc_->machine().keyboard());
    backends_.events.addInput(keys_.get());
}

PcRig::~PcRig() {
    // The keyboard and the teletype were built on the machine, so they go before it. The tee lets
    // go of the teletype first, so that it is not left pointing at a destroyed object.
    keys_.reset();
    output_.attachScreen(nullptr);
    teletype_.reset();
    pc_.reset();
    // Failures are collected here instead of thrown, since an exception must not leave a
    // destructor.
    std::error_code ec;
    // Read-only files must go as well.
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
}

std::string PcRig::hostPath(std::string_view dosPath) const {
    // Whatever the drive letter, it is dropped, and a path without a leading slash starts at the
    // root, not at the DOS current directory. Both "C:\NUV\NUV.CNF" and "NUV\NUV.CNF" give root_ +
    // "/NUV/NUV.CNF".
    if (dosPath.size() >= 2 && dosPath[1] == ':') dosPath.remove_prefix(2);
    std::string path = root_;
    if (dosPath.empty() || (dosPath[0] != '\\' && dosPath[0] != '/')) path += '/';
    for (char c : dosPath) path += c == '\\' ? '/' : c;
    return path;
}

void PcRig::writeFile(std::string_view dosPath, std::string_view bytes) {
    fs::path path = hostPath(dosPath);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open too, because a stream that did not open stays failed through the
    // write.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string PcRig::readFile(std::string_view dosPath) const {
    std::ifstream in(hostPath(dosPath), std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool PcRig::fileExists(std::string_view dosPath) const {
    return fs::exists(hostPath(dosPath));
}

void PcRig::makeDirectory(std::string_view dosPath) {
    fs::create_directories(hostPath(dosPath));
}

PcRig::RunResult PcRig::run(pc::Program& program, const std::string& dosProgramPath,
                            const std::string& commandTail, pc::ExecOptions options) {
    RunResult result;
    try {
        // When the script runs out, the exception unwinds the program and result.exec keeps its
        // default value, so check inputExhausted before using it. Other exceptions pass through to
        // the test.
        result.exec = pc_->exec(program, dosProgramPath, commandTail, options);
    } catch (const pc::InputExhausted&) {
        result.inputExhausted = true;
    }
    return result;
}

pc::TextScreen PcRig::screen() {
    return pc::captureScreen(machine());
}

std::string PcRig::text(int row, int column, int length) {
    return screen().text(row, column, length);
}

std::string PcRig::rowText(int row) {
    return screen().rowText(row);
}

uint8_t PcRig::attribute(int row, int column) {
    // The screen's cell accessors count from 0, unlike its text(), which takes the 1-based
    // position unchanged: row 20, column 2 reads cell (19, 1).
    return screen().attribute(row - 1, column - 1);
}

uint8_t PcRig::character(int row, int column) {
    return screen().character(row - 1, column - 1);
}

}  // namespace nuvtest
