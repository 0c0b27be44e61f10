/*
 * Checks loading and storing of the configuration file on a simulated PC, calling the code under
 * test from inside a DOS program. Most tests write a file image, run one load or store, and
 * compare settings or raw file bytes. Loads come in two kinds: the dialers, which drop trailing
 * NULs from texts, and the setup program NUVC, which keeps them. A full record is 89 bytes, and
 * the tests cover files shorter and longer than that.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/config_file.h"
#include "config/config_record.h"
#include "support/dos_program.h"

namespace nuv {
namespace {

using nuvtest::nuvFile;
using nuvtest::PcRig;
using nuvtest::runWithDos;

const std::string kCnf = nuvFile("NUV.CNF");

// A string can be cut with substr() and compared directly with what readFile() returns.
std::string imageText(const ConfigRecord& record) {
    return std::string(record.begin(), record.end());
}

// A record with something non-zero and distinct in every field.
Settings sampleSettings() {
    Settings s;
    s.ColorGeneral = 0x1F;
    s.ColorHighlight = 0x2E;
    s.ColorEdit = 0x3D;
    s.ColorHeader = 0x4C;
    s.ColorKeys = 0x5B;
    s.ColorBar = 0x6A;
    s.MatchCase = -1;
    s.Reserved1 = 0x1234;
    s.LogCall = -1;
    s.ComPort = 2;
    s.ToneFreq = 440;
    s.Reserved2 = 0x5678;
    s.SysTime = 0;
    s.HotKey = 0x0439;
    s.DirFile = "SMITH.DIR";
    // Exactly 25 characters, the full width of the field, so a cut at byte 60 falls inside this
    // text.
    s.ModemInit = "ATX4M1L2&C1&D2S7=45V1Q0E0";
    s.AccessCode = "9,";
    s.LDistCode = "1";
    s.DialCommand = "ATDP";
    s.BaudRate = "2400";
    s.LogType = "LDst";
    return s;
}

struct Loaded {
    bool found = false;
    Settings settings;
};

// The lambda writes into result by reference, since the load happens inside the program that
// runWithDos() runs. Settings start at their defaults, which lets a test see whether a failed load
// touched them.
Loaded load(PcRig& rig, ConfigLoadOptions options) {
    Loaded result;
    runWithDos(rig, [&](DosServices& dos) {
        result.found = LoadConfig(dos, kCnf, options, result.settings);
    });
    return result;
}

// Relies on the default options meaning a dialer; setup() has to switch that off.
ConfigLoadOptions dialer() {
    return {};
}
ConfigLoadOptions setup() {
    ConfigLoadOptions options;
    options.dialer = false;
    return options;
}

TEST(ConfigFile, MissingFileIsReportedAndLeavesTheSettings) {
    PcRig rig;
    Loaded dialerLoad = load(rig, dialer());
    EXPECT_FALSE(dialerLoad.found);
    EXPECT_EQ(dialerLoad.settings, Settings{});
    EXPECT_FALSE(load(rig, setup()).found);
    // Checked after both loads, so neither kind may create the file as a side effect.
    EXPECT_FALSE(rig.fileExists(kCnf));
}

TEST(ConfigFile, ShortAndLongFilesRead) {
    const std::string full = imageText(EncodeRecord(sampleSettings()));
    // Empty, cut inside a text field, exactly one record, and longer than one record.
    for (std::size_t size : {0u, 60u, 89u, 200u}) {
        SCOPED_TRACE(size);
        PcRig rig;
        // For 200 this appends 111 bytes of 'Z', which must not reach the settings.
        std::string bytes = size <= full.size() ? full.substr(0, size)
                                                : full + std::string(size - full.size(), 'Z');
        rig.writeFile(kCnf, bytes);

        Loaded d = load(rig, dialer());
        ASSERT_TRUE(d.found);
        Loaded c = load(rig, setup());
        ASSERT_TRUE(c.found);
        // An empty file still counts as found. The missing bytes read as zeros, which the dialer
        // trims to empty texts while setup keeps them at full field width, 12 NULs for DirFile.
        if (size == 0) {
            EXPECT_EQ(d.settings, Settings{});
            EXPECT_EQ(c.settings.DirFile, std::string(12, '\0'));
            EXPECT_EQ(c.settings.LogType, std::string(4, '\0'));
            EXPECT_EQ(c.settings.ColorGeneral, 0);
        } else if (size == 60) {
            // The integers take 28 bytes and DirFile 12, so ModemInit starts at byte 40 and 20 of
            // its 25 characters survive. Every later field lies wholly in the missing part.
            Settings expected = sampleSettings();
            EXPECT_EQ(d.settings.ColorBar, expected.ColorBar);
            EXPECT_EQ(d.settings.HotKey, expected.HotKey);
            EXPECT_EQ(d.settings.DirFile, "SMITH.DIR");
            EXPECT_EQ(d.settings.ModemInit, "ATX4M1L2&C1&D2S7=45V");
            EXPECT_EQ(d.settings.AccessCode, "");
            EXPECT_EQ(d.settings.LDistCode, "");
            EXPECT_EQ(d.settings.DialCommand, "");
            EXPECT_EQ(d.settings.BaudRate, "");
            EXPECT_EQ(d.settings.LogType, "");
            // NUVC sees the zero bytes and would write them back as they are.
            EXPECT_EQ(c.settings.ModemInit, "ATX4M1L2&C1&D2S7=45V" + std::string(5, '\0'));
            EXPECT_EQ(c.settings.BaudRate, std::string(4, '\0'));
            // 60 bytes from the file plus 29 NULs make up the 89-byte record again.
            EXPECT_EQ(imageText(EncodeRecord(c.settings)),
                      full.substr(0, 60) + std::string(29, '\0'));
        } else {
            EXPECT_EQ(d.settings, sampleSettings());
            EXPECT_EQ(c.settings, sampleSettings());
        }
    }
}

TEST(ConfigFile, BlackWhiteAndToggleTimeChangeOnlyTheLoadedCopy) {
    PcRig rig;
    Settings stored = sampleSettings();
    stored.SysTime = -1;
    rig.writeFile(kCnf, imageText(EncodeRecord(stored)));

    ConfigLoadOptions options;
    options.blackWhite = true;
    Loaded mono = load(rig, options);
    EXPECT_EQ(mono.settings.ColorGeneral, 7);
    EXPECT_EQ(mono.settings.ColorHighlight, 15);
    EXPECT_EQ(mono.settings.ColorEdit, 112);
    EXPECT_EQ(mono.settings.ColorHeader, 112);
    EXPECT_EQ(mono.settings.ColorKeys, 15);
    EXPECT_EQ(mono.settings.ColorBar, 112);
    // The black-and-white option changes colours only; the time setting stays as stored.
    EXPECT_EQ(mono.settings.SysTime, -1);

    // Starts from fresh options so that blackWhite does not carry over into the toggle checks.
    options = {};
    options.toggleTime = true;
    // The toggle is a logical not on the stored value: -1 gives 0, and 0 gives -1.
    EXPECT_EQ(load(rig, options).settings.SysTime, 0);
    stored.SysTime = 0;
    rig.writeFile(kCnf, imageText(EncodeRecord(stored)));
    EXPECT_EQ(load(rig, options).settings.SysTime, -1);
    stored.SysTime = 5;  // any non-zero value counts as on
    rig.writeFile(kCnf, imageText(EncodeRecord(stored)));
    EXPECT_EQ(load(rig, options).settings.SysTime, 0);

    // NUVC, started afterwards, still sees the stored colours.
    Loaded after = load(rig, setup());
    EXPECT_EQ(after.settings.ColorGeneral, stored.ColorGeneral);
    EXPECT_EQ(after.settings.ColorBar, stored.ColorBar);
}

TEST(ConfigFile, ReadOnlyFileGivesTheStoredSettings) {
    // This local hides the dialer() helper for the rest of the test.
    ConfigLoadOptions dialer;
    dialer.dialer = true;
    for (const ConfigLoadOptions& options : {dialer, setup()}) {
        SCOPED_TRACE(options.dialer ? "dialer" : "setup");
        PcRig rig;
        rig.writeFile(kCnf, imageText(EncodeRecord(sampleSettings())));
        // Set after writeFile(), which has to create the file first.
        rig.faults().setWritable(rig.hostPath(kCnf), false);
        Loaded loaded = load(rig, options);
        ASSERT_TRUE(loaded.found);
        EXPECT_EQ(loaded.settings, sampleSettings());
    }
}

TEST(ConfigFile, StoreCreatesExactly89Bytes) {
    PcRig rig;
    // Makes only the directory, so StoreConfig() itself has to create the file.
    rig.makeDirectory("C:\\NUV");
    bool stored = false;
    runWithDos(rig, [&](DosServices& dos) { stored = StoreConfig(dos, kCnf, MakeUpDefaults(7)); });
    EXPECT_TRUE(stored);
    EXPECT_EQ(rig.readFile(kCnf), imageText(EncodeRecord(MakeUpDefaults(7))));
    EXPECT_EQ(rig.readFile(kCnf).size(), 89u);
}

TEST(ConfigFile, StoreKeepsBytesBeyondTheRecord) {
    PcRig rig;
    std::string tail = "-- extra bytes of a longer file --";
    // The store must overwrite the first 89 bytes in place and leave the tail, so the file may not
    // be truncated.
    rig.writeFile(kCnf, std::string(89, 'x') + tail);
    runWithDos(rig,
               [&](DosServices& dos) { EXPECT_TRUE(StoreConfig(dos, kCnf, sampleSettings())); });
    EXPECT_EQ(rig.readFile(kCnf), imageText(EncodeRecord(sampleSettings())) + tail);
}

TEST(ConfigFile, StoreOverAShortFileReplacesIt) {
    PcRig rig;
    rig.writeFile(kCnf, std::string(10, 'x'));
    runWithDos(rig,
               [&](DosServices& dos) { EXPECT_TRUE(StoreConfig(dos, kCnf, sampleSettings())); });
    // None of the ten old bytes may remain, and the file grows to a whole record.
    EXPECT_EQ(rig.readFile(kCnf), imageText(EncodeRecord(sampleSettings())));
}

TEST(ConfigFile, FailedStoreKeepsTheOldFile) {
    const std::string old = imageText(EncodeRecord(MakeUpDefaults(3)));
    enum class Fault { ReadOnly, WriteProtected, DiskFull };
    for (Fault fault : {Fault::ReadOnly, Fault::WriteProtected, Fault::DiskFull}) {
        SCOPED_TRACE(static_cast<int>(fault));
        PcRig rig;
        rig.writeFile(kCnf, old);
        // Starts as true so that only a failure reported by StoreConfig() can satisfy the check
        // below.
        bool stored = true;
        runWithDos(rig, [&](DosServices& dos) {
            // The fault is set once the program runs, after the old file has been written without
            // trouble.
            if (fault == Fault::ReadOnly) rig.faults().setWritable(rig.hostPath(kCnf), false);
            if (fault == Fault::WriteProtected) rig.faults().writeProtect(true);
            if (fault == Fault::DiskFull) rig.faults().diskFullAfter(0);
            stored = StoreConfig(dos, kCnf, sampleSettings());
        });
        // Lifted before the file is read back, so the checks look at the disk with no fault
        // active.
        rig.faults().clearFaults();
        EXPECT_FALSE(stored);
        EXPECT_EQ(rig.readFile(kCnf), old);
        // No question to the user: the program carries on.
        EXPECT_EQ(rig.output().text(), "");
    }
}

TEST(ConfigFile, StoreOnAWriteProtectedDiskCreatesNothing) {
    PcRig rig;
    rig.makeDirectory("C:\\NUV");
    bool stored = true;
    runWithDos(rig, [&](DosServices& dos) {
        rig.faults().writeProtect(true);
        stored = StoreConfig(dos, kCnf, sampleSettings());
    });
    rig.faults().clearFaults();
    EXPECT_FALSE(stored);
    // A failed store must not leave an empty or partial file behind where there was none.
    EXPECT_FALSE(rig.fileExists(kCnf));
}

TEST(ConfigFile, ProgramDirectoryFollowsTheProgramPath) {
    PcRig rig;
    std::string dir;
    runWithDos(rig, [&](DosServices& dos) { dir = ProgramDirectory(dos); });
    EXPECT_EQ(dir, "C:\\NUV\\");

    // DOS passes a program its own path only from version 3.0 on, so under 2.11 the directory must
    // come back empty.
    PcRig oldDos({.dosMajor = 2, .dosMinor = 11});
    // A value that differs from the expected empty string, so a call that sets nothing would fail.
    dir = "unset";
    runWithDos(oldDos, [&](DosServices& dos) { dir = ProgramDirectory(dos); });
    EXPECT_EQ(dir, "");
}

}  // namespace
}  // namespace nuv
