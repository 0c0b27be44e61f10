/*
 * Runs the export, check and sort commands of nuvdir on small directory files and compares exit
 * status, printed text and the bytes left on disk. Each test has its own rig: it writes the input
 * into the rig's folder, calls run with the command's arguments, then looks at out, err or the
 * file. Entry builds one fixed-width line and DirectoryFile joins lines into a file, so
 * expectations are compared byte for byte. A run replaces out, so text needed after the next run
 * has to be copied first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entries/directory_table.h"
#include "entries/entry_sort.h"
#include "nuvdir/nuvdir_fixtures.h"
#include "nuvdir/nuvdir_rig.h"
#include "support/nuv_files.h"

namespace nuvdir {
namespace {

using nuvtest::Crlf;
using nuvtest::DirectoryFile;
using nuvtest::Entry;
using nuvtest::kThreeContacts;
using nuvtest::kThreeContactsEntries;
using nuvtest::NuvdirRig;

// Imported, exported and imported again: the same bytes, through either format,
// also for entries the import did not write (a name without a comma, a
// comment that names no phone type, code page 437 letters; no initials, which
// only the vCard carries through: an empty Initials column, as Outlook
// writes it for everyone, gets initials from the name).
TEST(NuvdirExport, ExportingAndImportingAgainGivesTheSameBytes) {
    NuvdirRig rig;
    rig.write("contacts.vcf", kThreeContacts);
    ASSERT_EQ(rig.run({"import", rig.path("contacts.vcf")}), 0) << rig.err;
    std::vector<std::string> entries = kThreeContactsEntries;
    entries.push_back(Entry("JS", "Smith, John", "Pipes; valves, \"taps\"", "555-0100"));
    entries.push_back(Entry("MR", "M\x81ller, J\x94rg", "Home fax", "0049-30-1234567"));
    entries.push_back(Entry("X", "Corner Shop", "", "555-0200"));

    for (const char* format : {"vcard", "csv"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> these = entries;
        // The extra entry goes into the copy made for this pass, so the CSV pass does not see it.
        if (format[0] == 'v') these.push_back(Entry("", "Smith, John", "", "555-0300"));
        const std::string directory = DirectoryFile(these);
        rig.write("NUV.DIR", directory);
        ASSERT_EQ(rig.run({"export", "--format", format, rig.path("NUV.DIR")}), 0) << rig.err;
        // Copied because the import below is another run on the same rig.
        std::string exported = rig.out;
        rig.write(std::string("exported.") + (format[0] == 'v' ? "vcf" : "csv"), exported);
        // Both passes write AGAIN.DIR in the same rig. Without --replace the CSV pass would append
        // to what the vCard pass left there, and the comparison would fail.
        ASSERT_EQ(
            rig.run({"import", "--into", rig.path("AGAIN.DIR"), "--replace",
                     rig.path(std::string("exported.") + (format[0] == 'v' ? "vcf" : "csv"))}),
            0)
            << rig.err;
        EXPECT_EQ(rig.read("AGAIN.DIR"), directory) << exported;
    }
}

TEST(NuvdirExport, VcardFourWithTheNumberAsTheDialerDialsIt) {
    NuvdirRig rig;
    // The comment "Mobile, Acme" is split on export: the phone type becomes TYPE=cell and the rest
    // the NOTE. In "1 555 234-5678" the dialer uses what follows the last blank, so TEL gets
    // 234-5678 and "1 555" moves to the NOTE instead of being lost. The second entry has no name,
    // so it gets an empty FN and no N line.
    rig.write("NUV.DIR", DirectoryFile({Entry("JS", "Smith, John", "Mobile, Acme", "001-555-0100"),
                                        Entry("", "", "", "1 555 234-5678")}));
    ASSERT_EQ(rig.run({"export", rig.path("NUV.DIR")}), 0) << rig.err;
    EXPECT_EQ(rig.out, Crlf("BEGIN:VCARD\nVERSION:4.0\nFN:John Smith\nN:Smith;John;;;\n"
                            "X-NUV-INITIALS:JS\nTEL;VALUE=text;TYPE=cell:001-555-0100\n"
                            "NOTE:Acme\nEND:VCARD\n"
                            "BEGIN:VCARD\nVERSION:4.0\nFN:\nX-NUV-INITIALS:\n"
                            "TEL;VALUE=text:234-5678\nNOTE:1 555\nEND:VCARD\n"));
    ASSERT_EQ(rig.run({"export", "--format", "csv", rig.path("NUV.DIR")}), 0) << rig.err;
    EXPECT_EQ(rig.out, Crlf("Initials,Name,Given Name,Family Name,Notes,Phone 1 - Type,"
                            "Phone 1 - Value\n"
                            "JS,\"Smith, John\",John,Smith,Acme,Mobile,001-555-0100\n"
                            ",,,,1 555,,234-5678\n"));
    // Status 2 for a file that cannot be opened and also for abook, a format that import takes but
    // export does not.
    EXPECT_EQ(rig.run({"export", rig.path("MISSING.DIR")}), 2);
    EXPECT_EQ(rig.run({"export", "--format", "abook", rig.path("NUV.DIR")}), 2);
}

TEST(NuvdirCheck, ReportsWhatTheProgramsDoDifferentlyWithLineNumbers) {
    NuvdirRig rig;
    std::string good = Entry("JS", "Smith, John", "", "555-0100");
    std::string file = good + "\r\n" +                                              // 1: clean
                       Entry("JS", "Smith, Jane", "", "1 555 234-5678") + "\r\n" +  // 2
                       std::string(80, 'x') + "\r\n" +                              // 3
                       "short\r\n" +                                                // 4
                       "\r\n" +                                                     // 5
                       Entry("AB", "B\xC3\xA9la", "", "555-0300") + "\r\n" +        // 6: UTF-8
                       Entry("CD", "Nul\x00", "", "555-0400").replace(9, 1, std::string(1, '\0')) +
                       "\r" +                                           // 7: CR alone
                       Entry("EF", "Twice", "", "555-0100") + "\r\n" +  // 8
                       "one\ntwo" + "\x1A" + "rest";                    // 9
    rig.write("BAD.DIR", file);
    rig.write("GOOD.DIR", DirectoryFile({good}));
    EXPECT_EQ(rig.run({"check", rig.path("GOOD.DIR")}), 0) << rig.out;
    EXPECT_EQ(rig.out, "");

    EXPECT_EQ(rig.run({"check", rig.path("BAD.DIR")}), 1);
    // Matched as substrings of out, since the printed path has the rig's folder in front of the
    // file name.
    const std::vector<std::string> reports = {
        "BAD.DIR:2: blank inside the number \"1 555 234-5678\": the dialer dials only \"234-5678\"",
        "BAD.DIR:3: 80 characters: the programs keep the first 74",
        "BAD.DIR:4: 5 characters, not 74",
        "BAD.DIR:4: ends in a blank: the dialer dials what follows the last blank, here nothing",
        "BAD.DIR:5: blank line",
        "BAD.DIR:6: bytes at column 8 look like UTF-8 (\xC3\xA9)",
        "BAD.DIR:7: NUL byte at column 10",
        "BAD.DIR:7: CR without LF",
        "BAD.DIR:8: the number 555-0100 is also on line 1",
        "BAD.DIR:9: LF without CR at column 4",
        "BAD.DIR:9: Ctrl-Z at column 8: the data ends here; the 4 bytes after it are not read",
    };
    for (const std::string& report : reports)
        EXPECT_NE(rig.out.find(report), std::string::npos) << report << "\n" << rig.out;
    EXPECT_EQ(rig.out.find("BAD.DIR:1:"), std::string::npos) << rig.out;

    // Line ends in LF only: one line for the programs.
    rig.write("UNIX.DIR", good + "\n" + good + "\n");
    EXPECT_EQ(rig.run({"check", rig.path("UNIX.DIR")}), 1);
    EXPECT_NE(rig.out.find("UNIX.DIR:1: LF without CR at column 75"), std::string::npos) << rig.out;
    EXPECT_NE(rig.out.find("UNIX.DIR:1: no line end"), std::string::npos) << rig.out;

    // More than 800: said once, at line 801.
    std::vector<std::string> many;
    // The numbers run from 10000 to 10802 without repeats. A repeated one would add a report and
    // break the exact comparison of out below.
    for (int i = 0; i < 803; ++i) many.push_back(Entry("", "Entry", "", std::to_string(10000 + i)));
    rig.write("MANY.DIR", DirectoryFile(many));
    EXPECT_EQ(rig.run({"check", rig.path("MANY.DIR")}), 1);
    EXPECT_EQ(rig.out, rig.path("MANY.DIR") +
                           ":801: past the 800 entries nuvn loads: lines 801 to 803 are not "
                           "loaded, and are lost at its next save\n");

    // The unreadable file decides the status, although the other one is clean.
    EXPECT_EQ(rig.run({"check", rig.path("GOOD.DIR"), rig.path("MISSING.DIR")}), 2);
    EXPECT_NE(rig.err.find("MISSING.DIR: No such file or directory"), std::string::npos);
}

TEST(NuvdirSort, SortsAsTheEditorDoesAndSavesAsTheProgramsDo) {
    NuvdirRig rig;
    // Equal keys keep the order the editor's quicksort gives them; upper
    // case before lower, blanks before letters.
    std::vector<std::string> entries = {Entry("1", "smith", "", "1"), Entry("2", "Smith", "", "2"),
                                        Entry("3", "Adams", "", "3"), Entry("4", "Smith", "", "4"),
                                        Entry("5", " Zed", "", "5"),  Entry("6", "Smith", "", "6")};
    // The added CR LF makes an empty last line.
    rig.write("NUV.DIR", DirectoryFile(entries) + "\r\n");
    EXPECT_EQ(rig.run({"sort", rig.path("NUV.DIR")}), 0) << rig.err;
    // The editor sorts the empty last line too (as a blank entry); the save
    // then drops it.
    nuv::DirectoryTable table(nuv::kNonResidentSlots);
    std::vector<std::string> loaded = entries;
    loaded.push_back(std::string(nuv::kEntryWidth, ' '));
    // Builds the expected order with the editor's own table and sort, because the order of the
    // three equal "Smith" keys depends on how its quicksort moves them. LastSlot is read anew for
    // setSlot, after insertEntry has run, so the two calls must stay in this order.
    for (const std::string& e : loaded) {
        table.insertEntry(table.LastSlot - 2);
        table.setSlot(table.LastSlot - 3, e);
    }
    nuv::SortEntries(table);
    std::vector<std::string> sorted;
    // Entries end at LastSlot - 3; the slots behind that are not entries.
    for (int s = nuv::kFirstEntrySlot; s <= table.LastSlot - 3; ++s)
        if (!nuv::IsBlank(table.slot(s))) sorted.emplace_back(table.slot(s));
    EXPECT_EQ(rig.read("NUV.DIR"), DirectoryFile(sorted));
    // These three places do not depend on ties, so they check the order independently of
    // SortEntries: " Zed" first for its leading blank, then "Adams", and lower-case "smith" last.
    EXPECT_EQ(sorted.front(), entries[4]);
    EXPECT_EQ(sorted[1], entries[2]);
    EXPECT_EQ(sorted.back(), entries[0]);

    std::string cut = std::string(80, 'x') + "\r\n";
    rig.write("CUT.DIR", cut);
    // Saving would cut the 80 characters to 74, so sort refuses and the file keeps its bytes.
    EXPECT_EQ(rig.run({"sort", rig.path("CUT.DIR")}), 2);
    EXPECT_NE(rig.err.find("would lose text"), std::string::npos) << rig.err;
    EXPECT_EQ(rig.read("CUT.DIR"), cut);
}

}  // namespace
}  // namespace nuvdir
