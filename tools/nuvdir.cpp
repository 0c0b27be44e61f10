// nuvdir: brings contacts from vCard, CSV and abook files into NUV's
// directory files and back out, checks and sorts them. A host tool: it
// reads and writes .DIR files through the same entry and line rules as the
// programs, without running a machine.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "config/config_record.h"
#include "nuvdir/nuvdir_cli.h"
#include "programs/common/program_home.h"

namespace {

// The dialers' long-distance code, read from NUV.CNF as they read it; ""
// when there is no readable record.
std::string longDistanceCode(const std::string& home) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home, ec)) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (name != "NUV.CNF") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        if (bytes.size() < nuv::kConfigRecordSize) return {};
        nuv::ConfigRecord record{};
        std::copy_n(bytes.begin(), nuv::kConfigRecordSize, record.begin());
        return nuv::DecodeRecord(record, nuv::TextTrim::BlanksAndNuls).LDistCode;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The directory file by default is the one the programs use: NUV.DIR in
    // their program directory, found by the same rule.
    std::string home = pc::chooseProgramHome(pc::programHomeInputs(argv[0])).directory;
    return nuvdir::RunNuvdir(arguments, home, std::cout, std::cerr, longDistanceCode(home));
}
