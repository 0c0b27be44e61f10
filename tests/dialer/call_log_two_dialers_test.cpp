// The call log shared by two dialers: another dialer's writes land at the
// worst moments of ours (the file-system hook runs them just before one of
// our calls reaches the disk).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dialer/call_log.h"
#include "window_rig.h"

namespace nuvtest::window {
namespace {

// Both lines end in CR LF, and the tests use this text's size as the offset at which the first
// call line begins.
std::string Header() {
    return std::string(nuv::kLogHeaderLine1) + "\r\n" + std::string(nuv::kLogHeaderLine2) + "\r\n";
}

const std::string kOtherLine = "   the other dialer's call line\r\n";

void appendOnHost(const std::string& hostPath, const std::string& text) {
    std::ofstream(hostPath, std::ios::binary | std::ios::app) << text;
}

// The slash added to the folder keeps a sibling such as NUV2 from matching; a path shorter than
// the folder compares unequal.
bool inNuvFolder(WindowRig& w, const std::string& hostPath) {
    std::string folder = w.rig.hostPath("C:\\NUV") + "/";
    return hostPath.compare(0, folder.size(), folder) == 0;
}

TEST(CallLogTwoDialers, ALineWrittenBetweenOurSeekAndOurWriteIsKept) {
    WindowRig w;
    const std::string log = w.rig.hostPath(kLogPath);
    w.rig.writeFile(kLogPath, Header());
    std::string ours;
    w.program.atStartOfStay = [&](nuv::Dialer& d) {
        bool done = false;
        // The flag is set before the append, so the other dialer's line lands once, however many
        // writes our entry takes.
        w.rig.faults().beforeChange([&](std::string_view call, const std::string& path) {
            if (call == "write" && path == log && !done) {
                done = true;
                appendOnHost(log, kOtherLine);
            }
        });
        std::string entry = Entry("JS", "Smith", "Pipes", "234-5678");
        nuv::AppendCallLine(d, entry, "234-5678");
        // The hook refers to done, a local of this lambda, so it has to go before the lambda
        // returns.
        w.rig.faults().clearFaults();
        // Whatever follows the header and the other dialer's line is ours; an overwritten line
        // would shift this cut and fail the checks below.
        ours = w.rig.readFile(kLogPath).substr(Header().size() + kOtherLine.size());
    };
    nuv::Settings settings = ColourSetSettings();
    settings.LogType = "Both";
    w.keys().press("x");
    w.start(NumberedEntries(2), "", settings);
    EXPECT_EQ(w.rig.readFile(kLogPath).substr(0, Header().size() + kOtherLine.size()),
              Header() + kOtherLine);
    EXPECT_EQ(ours.substr(0, 8), "   Smith");
    EXPECT_EQ(ours.substr(ours.size() - 2), "\r\n");
}

TEST(CallLogTwoDialers, TheHeaderIsWrittenOnceAndNothingOfTheOtherIsCutOff) {
    WindowRig w;
    const std::string log = w.rig.hostPath(kLogPath);
    bool done = false;
    w.rig.faults().beforeChange([&](std::string_view call, const std::string& path) {
        // No log exists yet, so the other dialer creates it just before our first open in the
        // folder, whatever name that open uses.
        if (call == "open" && inNuvFolder(w, path) && !done) {
            done = true;
            appendOnHost(log, Header() + kOtherLine);
        }
    });
    nuv::Settings settings = ColourSetSettings();
    settings.LogCall = -1;
    settings.LogType = "Both";
    w.keys().press("x");
    ASSERT_TRUE(w.start(NumberedEntries(2), "", settings).inputExhausted);
    w.rig.faults().clearFaults();
    // Shows that the race really took place.
    EXPECT_TRUE(done);
    EXPECT_EQ(w.rig.readFile(kLogPath), Header() + kOtherLine);
    // A temporary file left beside the log fails here and is named in the message.
    for (const auto& e : std::filesystem::directory_iterator(w.rig.hostPath("C:\\NUV"))) {
        std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "NUV.LOG" || name == "NUV.CNF" || name.ends_with(".DIR")) << name;
    }
}

}  // namespace
}  // namespace nuvtest::window
