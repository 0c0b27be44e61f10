/*
 * Follows the call log as a file on the rig's disk, through runs of the browse window. The header
 * is written when logging is on at the start of a stay, or is switched on with F6, and the file
 * does not exist yet; later calls are added at the end. AppendOne makes a single call from a hook
 * inside the running window, so the tests see the line written with that window's directory, date
 * and time. Failed writes must leave both the file and the window unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "console/clock_text.h"
#include "dialer/call_log.h"
#include "window_rig.h"

namespace nuvtest::window {
namespace {

std::string Header() {
    return std::string(nuv::kLogHeaderLine1) + "\r\n" + std::string(nuv::kLogHeaderLine2) + "\r\n";
}

nuv::Settings Logging(std::string logType = "Both") {
    nuv::Settings settings = ColourSetSettings();
    // Flags use -1 for on, as the dialer's own settings do.
    settings.LogCall = -1;
    settings.LogType = std::move(logType);
    return settings;
}

TEST(CallLogFile, HeaderAtTheStartOfAStayWhenTheLogIsMissing) {
    WindowRig w;
    w.keys().press("x");
    ASSERT_TRUE(w.start(NumberedEntries(2), "", Logging()).inputExhausted);
    EXPECT_EQ(w.rig.readFile(kLogPath), Header());
    EXPECT_EQ(w.rig.text(15, 70, 1), "l");
}

TEST(CallLogFile, ExistingLogIsLeftAlone) {
    WindowRig w;
    // The content is deliberately not a header: the file's existence alone stops the header from
    // being written.
    w.rig.writeFile(kLogPath, "earlier calls\r\n");
    w.keys().press("x");
    ASSERT_TRUE(w.start(NumberedEntries(2), "", Logging()).inputExhausted);
    EXPECT_EQ(w.rig.readFile(kLogPath), "earlier calls\r\n");
}

TEST(CallLogFile, NoLogWhileLoggingIsOff) {
    WindowRig w;
    w.keys().press("x");
    ASSERT_TRUE(w.start(NumberedEntries(2)).inputExhausted);
    EXPECT_FALSE(w.rig.fileExists(kLogPath));
}

TEST(CallLogFile, F6TwiceWritesTheHeaderOnceAndEndsAsItWas) {
    WindowRig w;
    w.keys().press("x").press("F6").press("F6");
    ASSERT_TRUE(w.start(NumberedEntries(2)).inputExhausted);
    EXPECT_EQ(w.rig.readFile(kLogPath), Header());
    EXPECT_EQ(w.dialer().settings.LogCall, 0);
    EXPECT_EQ(w.rig.text(15, 70, 1), "\xFA");

    WindowRig again;
    // The third press switches logging on again, when the file already exists, so a second header
    // would show up here.
    again.keys().press("x").press("F6").press("F6").press("F6");
    ASSERT_TRUE(again.start(NumberedEntries(2)).inputExhausted);
    EXPECT_EQ(again.rig.readFile(kLogPath), Header());
    EXPECT_EQ(again.dialer().settings.LogCall, -1);
    EXPECT_EQ(again.rig.text(15, 70, 1), "l");
}

TEST(CallLogFile, F6OffDoesNotTouchTheLog) {
    WindowRig off;
    off.keys().press("x").press("F6");
    // A log without a header makes any write visible when F6 switches logging off.
    off.rig.writeFile(kLogPath, "x");
    ASSERT_TRUE(off.start(NumberedEntries(2), "", Logging()).inputExhausted);
    EXPECT_EQ(off.rig.readFile(kLogPath), "x");
    EXPECT_EQ(off.dialer().settings.LogCall, 0);
}

// One call appended from inside the running window, as dialing does.
struct Appended {
    std::string log;
    std::string expectedLine;  // with CR LF
};

Appended AppendOne(WindowRig& w, std::string logType, std::string number, std::string tail = {},
                   std::string existing = {}) {
    Appended result;
    std::string entry = Entry("JS", "Smith & Sons Plumbing Supplies", "Pipes", number);
    // The hook refers to locals of this function, so it must run during the start call below. Do
    // not start the same rig again after this function returns without replacing the hook.
    w.program.atStartOfStay = [&](nuv::Dialer& d) {
        nuv::AppendCallLine(d, entry, number);
        // Built right after the append, inside the hook, so that its date and time agree with
        // those in the file.
        result.expectedLine = nuv::CallLine(entry, number, nuv::DateText(d.dos),
                                            nuv::TimeText(d.dos.machine()), d.table.DirFile) +
                              "\r\n";
    };
    if (!existing.empty()) w.rig.writeFile(kLogPath, existing);
    // LogCall is left off, so no header is written and the log holds just the appended line after
    // any existing text. AppendCallLine itself still goes by LogType.
    nuv::Settings settings = ColourSetSettings();
    settings.LogType = std::move(logType);
    w.keys().press("x");
    w.start(NumberedEntries(2), std::move(tail), settings);
    result.log = w.rig.readFile(kLogPath);
    return result;
}

struct LogTypeCase {
    std::string logType;
    std::string number;
    bool logged;
};

class LogTypeOnFile : public ::testing::TestWithParam<LogTypeCase> {};

TEST_P(LogTypeOnFile, WritesTheLineOrOnlyCreatesTheFile) {
    const LogTypeCase& c = GetParam();
    WindowRig w;
    Appended appended = AppendOne(w, c.logType, c.number);
    EXPECT_TRUE(w.rig.fileExists(kLogPath));
    // A call the type rejects still opens the log, which leaves an empty file behind.
    EXPECT_EQ(appended.log, c.logged ? appended.expectedLine : "");
}

// The rule itself is CallLog's LogTypeRule table; on file, one call that is
// logged and one that only creates the log.
INSTANTIATE_TEST_SUITE_P(Types, LogTypeOnFile,
                         ::testing::Values(LogTypeCase{"Loc.", "234-5678", true},
                                           LogTypeCase{"LDst", "5551234", false}));

TEST(CallLogFile, LineColumnsOnFile) {
    WindowRig w;
    Appended appended = AppendOne(w, "Both", "234-5678");
    const std::string& line = appended.log;
    // The fixed columns take 69 characters, "nuv" takes 3 and CR LF 2.
    ASSERT_EQ(line.size(), 69u + 3u + 2u);
    EXPECT_EQ(line.substr(0, 25), "   Smith & Sons Plumbing ");
    EXPECT_EQ(line.substr(28, 14), "      234-5678");
    EXPECT_EQ(line.substr(45, 10), "01-15-2026");
    // Only the hour is compared, so the test does not depend on how much virtual time the start-up
    // takes.
    EXPECT_EQ(line.substr(58, 3), "10:");
    EXPECT_EQ(line.substr(69), "nuv\r\n");
}

TEST(CallLogFile, SixteenCharacterNumberIsCutTo14) {
    WindowRig w;
    Appended appended = AppendOne(w, "Both", "0044-20-7946-012");
    EXPECT_EQ(appended.log.substr(28, 14), "0044-20-7946-0");
    EXPECT_EQ(appended.log.substr(42, 3), "   ");
}

TEST(CallLogFile, DirColumnNamesTheLoadedFile) {
    WindowRig w;
    // The command tail "sales" selects this file, so the last column shows that the name comes
    // from the directory loaded and is not a fixed "nuv".
    w.writeDirectory(NumberedEntries(2), "SALES.DIR");
    Appended appended = AppendOne(w, "Both", "234-5678", "sales");
    EXPECT_EQ(appended.log.substr(69), "sales\r\n");
}

TEST(CallLogFile, LinesGoToTheEndOfTheLog) {
    WindowRig w;
    Appended appended = AppendOne(w, "Both", "234-5678", {}, Header() + "first\r\n");
    EXPECT_EQ(appended.log, Header() + "first\r\n" + appended.expectedLine);
}

TEST(CallLogFile, UnwritableLogChangesNothingElse) {
    // A run with the same keys and no call gives the window to compare with, so an error message
    // or a shifted bar would show up.
    WindowRig reference;
    reference.keys().press("x").press("Down");
    ASSERT_TRUE(reference.start(NumberedEntries(2), "", Logging()).inputExhausted);

    WindowRig w;
    w.rig.writeFile(kLogPath, "kept\r\n");
    // The permission is removed after the file is written, since the rig could not fill it
    // afterwards.
    std::filesystem::permissions(w.rig.hostPath(kLogPath), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    w.program.atStartOfStay = [](nuv::Dialer& d) {
        nuv::AppendCallLine(d, Entry("JS", "Smith"), "234-5678");
    };
    w.keys().press("x").press("Down");
    ASSERT_TRUE(w.start(NumberedEntries(2), "", Logging()).inputExhausted);
    EXPECT_EQ(w.rig.readFile(kLogPath), "kept\r\n");
    EXPECT_EQ(w.window(), reference.window());
    EXPECT_EQ(w.beeps(), 0);
    EXPECT_EQ(w.dialer().settings.LogCall, -1);
}

TEST(CallLogFile, FullDiskLosesTheLineSilently) {
    WindowRig w;
    // The fault is set before AppendOne stores "kept", yet that text is expected in the log: the
    // fault applies to the dialer's writes and not to the rig's own set-up.
    w.rig.faults().diskFullAfter(0);
    Appended appended = AppendOne(w, "Both", "234-5678", {}, "kept\r\n");
    EXPECT_EQ(appended.log, "kept\r\n");
    EXPECT_EQ(w.beeps(), 0);
}

}  // namespace
}  // namespace nuvtest::window
