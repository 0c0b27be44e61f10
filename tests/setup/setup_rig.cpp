/*
 * Runs NUVC on the test PC and decodes the NUV.CNF it leaves; a file shorter than the record is
 * filled up with zeros, a longer one cut.
 */
#include "setup/setup_rig.h"

#include <algorithm>

#include "config/config_record.h"
#include "programs/common/nuvc_program.h"

namespace nuvtest {

nuv::Settings SetupRig::storedSettings() const {
    std::string bytes = config();
    nuv::ConfigRecord record{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
    return nuv::DecodeRecord(record, nuv::TextTrim::BlanksOnly);
}

PcRig::RunResult SetupRig::run() {
    nuv::NuvcProgram program;
    return rig.run(program, kNuvcPath);
}

}  // namespace nuvtest
