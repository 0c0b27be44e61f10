#include "setup/setup_rig.h"

#include <algorithm>

#include "config/config_record.h"
#include "host/terminal/cp437.h"
#include "programs/common/nuvc_program.h"

namespace nuvtest {

std::string ScreenText(const pc::TextScreen& screen, int first, int last) {
    std::string text;
    for (int row = first; row <= last; ++row) {
        if (row != first) text += '\n';
        for (int column = 0; column < screen.columns; ++column) {
            text += pc::utf8Encode(pc::Cp437::toUnicode(screen.character(row - 1, column)));
        }
    }
    return text;
}

std::string ScreenAttributes(const pc::TextScreen& screen, int first, int last,
                             const AttributeLegend& legend) {
    std::string text;
    for (int row = first; row <= last; ++row) {
        if (row != first) text += '\n';
        for (int column = 0; column < screen.columns; ++column) {
            char letter = '?';
            for (const auto& [name, attribute] : legend) {
                if (attribute == screen.attribute(row - 1, column)) letter = name;
            }
            text += letter;
        }
    }
    return text;
}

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
