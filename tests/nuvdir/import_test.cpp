/*
 * Runs nuvdir's import command on address books in vCard, CSV and abook form and compares the
 * directory file it writes, its messages and its exit status. Each test puts input files into a
 * rig's folder, runs the command there and reads back NUV.DIR, or the file named with --into. The
 * status follows one scheme: 0 when the import went through, even with text cut or transliterated,
 * 1 when numbers or entries were left out, 2 when the command was refused. In the cases with
 * status 2, the tests that start with a directory file also check that its bytes are unchanged.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <string>
#include <vector>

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

// One contact gives one entry for each of its numbers. Without --into the entries go to NUV.DIR,
// which does not exist yet here.
TEST(NuvdirImport, ThreeContactsFiveNumbersGiveFiveEntriesInTheProgramDirectory) {
    NuvdirRig rig;
    rig.write("contacts.vcf", kThreeContacts);
    EXPECT_EQ(rig.run({"import", rig.path("contacts.vcf")}), 0) << rig.err;
    EXPECT_EQ(rig.read("NUV.DIR"), DirectoryFile(kThreeContactsEntries));
    // Reports go to standard error, so standard output stays empty.
    EXPECT_EQ(rig.out, "");
    EXPECT_NE(rig.err.find("5 entries imported"), std::string::npos) << rig.err;
    // The comment of the fax line did not fit: said once, for that entry only.
    EXPECT_NE(rig.err.find("contacts.vcf:9: Jones, Mary (020.7946.0019): comment cut"),
              std::string::npos)
        << rig.err;
}

// What real exporters write, each with its quirk, and the entries it gives.
struct QuirkCase {
    // Names the case in the failure trace.
    std::string what;
    // The case runs without --format, so the importer has to recognise the format by itself.
    std::string fileName;
    std::string bytes;
    // In the order the file must hold them; the comparison covers the whole file, so an entry too
    // many fails as well.
    std::vector<std::string> entries;
    // Each has to occur somewhere in the error text; other messages do not fail the case.
    std::vector<std::string> reports;  // on standard error
};

// ASCII text as UTF-16LE with its byte-order mark, as Outlook's "Unicode"
// CSV export writes it.
std::string Utf16Le(std::string_view ascii) {
    // Each ASCII character becomes its own byte and a zero byte, so "A" gives 41 00. This holds
    // for ASCII only, as the high byte is fixed at zero. The NULs stay in because std::string
    // keeps its own length.
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The expected entries show how numbers and names are converted. Blanks and dots in a number
// become dashes and a leading plus becomes 00: "+44 20 7946 0018" gives 0044-20-7946-0018.
// Unfolding takes away the line break and one blank or tab, so "555", fold, "0100" becomes 5550100
// with no dash. Letters go to code page 437, o-umlaut as 94 hex and u-umlaut as 81 hex. What has
// no counterpart there becomes a plain letter or a question mark, and that is reported.
std::vector<QuirkCase> QuirkCases() {
    // The phone type comes first in the comment, then company or note, cut at the end when too
    // long. Initials follow the spoken order, so "Lee, Ann" gives AL; a name of question marks
    // gets none. Some literals are split after a hex escape because the next letter is itself a
    // hex digit: "\xE1" followed directly by "e" would be read as one longer escape. Keep those
    // splits when editing the cases.
    return {
        {"UTF-16 CSV with a byte-order mark",
         "unicode.csv",
         Utf16Le("Name,Mobile Phone\r\nAnn Lee,555 0700\r\n"),
         {Entry("AL", "Ann Lee", "Mobile", "555-0700")},
         {}},
        {"Windows-1252 CSV, as older exporters write it",
         "ansi.csv",
         "Name,Home Phone\r\nJ\xF6rg M\xFCller,555 0800\r\n",
         {Entry("JM", "J\x94rg M\x81ller", "Home", "555-0800")},
         {}},
        {"vCard 2.1: quoted-printable with a soft line break, CHARSET, bare TEL types",
         "phone.vcf",
         Crlf("BEGIN:VCARD\nVERSION:2.1\n"
              "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=F6rg;;;\n"
              "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=B6rg M=C3=BCller\n"
              "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Stra=C3=9Fe 1, =\n"
              "Berlin\n"
              "TEL;CELL;PREF:+49 30 1234567\n"
              "TEL;HOME:030 7654321\n"
              "END:VCARD\n"),
         {Entry("JM", "M\x81ller, J\x94rg",
                "Mobile, Stra\xE1"
                "e 1, Berlin",
                "0049-30-1234567"),
          Entry("JM", "M\x81ller, J\x94rg",
                "Home, Stra\xE1"
                "e 1, Berlin",
                "030-7654321")},
         {}},
        {"vCard 2.1 from a phone: a PHOTO in base64 on indented lines, a blank line after it",
         "android.vcf",
         Crlf("BEGIN:VCARD\nVERSION:2.1\nN:Ng;Anh;;;\nFN:Anh Ng\n"
              "PHOTO;ENCODING=BASE64;JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJ\n"
              "  CQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/\n"
              "\nTEL;CELL:555 0900\nEND:VCARD\n"),
         {Entry("AN", "Ng, Anh", "Mobile", "555-0900")},
         {}},
        {"vCard 3.0: folded lines (CR LF and a blank or a tab), a group, several cards",
         "mail.vcf",
         Crlf("BEGIN:VCARD\nVERSION:3.0\nN:Ng;Anh;;;\nFN:Anh\n  Ng\n"
              "item1.TEL;type=WORK;type=pref:+1 212 555\n\t0100\nEND:VCARD\n"
              "BEGIN:VCARD\nVERSION:3.0\nFN:Bo Li\nTEL;TYPE=PAGER:555 0101\nEND:VCARD\n"),
         {Entry("AN", "Ng, Anh", "Work", "001-212-5550100"),
          Entry("BL", "Bo Li", "Pager", "555-0101")},
         {}},
        {"vCard 4.0 with LF line ends, a BOM, quoted TYPE and a tel: URI",
         "contacts.vcf",
         "\xEF\xBB\xBF"
         "BEGIN:VCARD\nVERSION:4.0\nFN:Ann Lee\nN:Lee;Ann;;;\n"
         "TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+44-20-7946-0018\nEND:VCARD\n",
         {Entry("AL", "Lee, Ann", "Mobile", "0044-20-7946-0018")},
         {}},
        {"Google CSV: BOM, Phone 1 - Type/Value, several numbers in one field, a primary mark",
         "google.csv",
         Crlf("\xEF\xBB\xBFName,Given Name,Family Name,Organization 1 - Name,Notes,"
              "Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value\n"
              "Ann Lee,Ann,Lee,,,* Mobile,+44 20 7946 0018 ::: +44 20 7946 0019,Home,020 7946 "
              "0020\n"),
         {Entry("AL", "Lee, Ann", "Mobile", "0044-20-7946-0018"),
          Entry("AL", "Lee, Ann", "Mobile", "0044-20-7946-0019"),
          Entry("AL", "Lee, Ann", "Home", "020-7946-0020")},
         {}},
        {"Outlook CSV: quoted fields holding commas, quotes and a line end; typed columns",
         "outlook.csv",
         Crlf("First Name,Middle Name,Last Name,Company,Business Phone,Home Phone,"
              "Mobile Phone,Business Fax,Notes\n"
              "Mary,,O'Brien,\"Pipes, Valves & Co\",555-0100,,,555-0199,"
              "\"Call \"\"before\"\" noon\nor not\"\n"
              "Tom,,Ward,,,555-0300,,,\n"),
         {Entry("MO", "O'Brien, Mary", "Work, Pipes, Valves & Co", "555-0100"),
          Entry("MO", "O'Brien, Mary", "Work fax, Pipes, Valves &", "555-0199"),
          Entry("TW", "Ward, Tom", "Home", "555-0300")},
         {"outlook.csv:2: O'Brien, Mary (555-0199): comment cut"}},
        {"Thunderbird CSV: Display Name and numbers named Work Phone, Mobile Number",
         "thunderbird.csv",
         "First Name,Last Name,Display Name,Nickname,Primary Email,Work Phone,Home Phone,"
         "Fax Number,Pager Number,Mobile Number\n"
         ",,Corner Shop,,shop@example.com,555.0400,,,,\n",
         {Entry("CS", "Corner Shop", "Work", "555-0400")},
         {}},
        {"semicolons, as spreadsheets in many countries write CSV",
         "excel.csv",
         Crlf("Name;Phone\n\"Lee; Ann\";555 0500\n"),
         {Entry("LA", "Lee; Ann", "", "555-0500")},
         {}},
        {"abook's addressbook file",
         "addressbook",
         "# abook addressbook file\n\n[format]\nprogram=abook\nversion=0.6.1\n\n\n"
         "[0]\nname=John Smith\nemail=j@example.org\nphone=234-5678\nworkphone=234-9999\n"
         "mobile=+1 555 234 5678\nnotes=Neighbour\n\n[1]\nname=No Number\n",
         {Entry("JS", "John Smith", "Home, Neighbour", "234-5678"),
          Entry("JS", "John Smith", "Work, Neighbour", "234-9999"),
          Entry("JS", "John Smith", "Mobile, Neighbour", "001-555-234-5678")},
         {"1 contact without a telephone number skipped"}},
        {"a Polish and a Japanese name, and a 40-character name",
         "names.vcf",
         Crlf("BEGIN:VCARD\nVERSION:3.0\nN:Wa\xC5\x82\xC4\x99sa;\xC5\x81ukasz;;;\n"
              "TEL:+48 22 123 45 67\nEND:VCARD\n"
              "BEGIN:VCARD\nVERSION:3.0\nN:\xE5\xB1\xB1\xE7\x94\xB0;\xE5\xA4\xAA\xE9\x83\x8E;;;\n"
              "TEL;TYPE=CELL:+81 90 1234 5678\nEND:VCARD\n"
              "BEGIN:VCARD\nVERSION:3.0\nFN:Maximilian Alexander von Hohenzollern-Ro\n"
              "TEL:555 0600\nEND:VCARD\n"),
         {Entry("LW", "Walesa, Lukasz", "", "0048-22-123-45-67"),
          Entry("", "??, ??", "Mobile", "0081-90-1234-5678"),
          Entry("MAVH", "Maximilian Alexander von H", "", "555-0600")},
         {"names.vcf:1: Wa\xC5\x82\xC4\x99sa, \xC5\x81ukasz (+48 22 123 45 67): transliterated to "
          "code page 437\n",
          "names.vcf:6: \xE5\xB1\xB1\xE7\x94\xB0, \xE5\xA4\xAA\xE9\x83\x8E (+81 90 1234 5678): "
          "transliterated to code page 437\n",
          "names.vcf:11: Maximilian Alexander von Hohenzollern-Ro (555 0600): name cut to 26 "
          "characters\n"}},
    };
}

TEST(NuvdirImport, ExportersQuirks) {
    for (const QuirkCase& c : QuirkCases()) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so no file or message of an earlier case can satisfy this one.
        NuvdirRig rig;
        rig.write(c.fileName, c.bytes);
        // Status 0 for each case, also for those with reports: cut text, transliteration or a
        // contact without a number is no failure.
        EXPECT_EQ(rig.run({"import", "--into", rig.path("OUT.DIR"), rig.path(c.fileName)}), 0)
            << rig.err;
        EXPECT_EQ(rig.read("OUT.DIR"), DirectoryFile(c.entries));
        for (const std::string& report : c.reports)
            EXPECT_NE(rig.err.find(report), std::string::npos) << report << "\n" << rig.err;
    }
}

// The addressbook file as abook itself writes it, converted by abook from a vCard.
TEST(NuvdirImport, AnAddressbookThatAbookWrote) {
    // The test needs the real abook program and is skipped where it is missing.
    if (nuvtest::runCommand("command -v abook >/dev/null").exitCode != 0)
        GTEST_SKIP() << "abook not installed";
    NuvdirRig rig;
    rig.write("in.vcf", Crlf("BEGIN:VCARD\nVERSION:3.0\nFN:John Smith\nN:Smith;John;;;\n"
                             "TEL;TYPE=CELL:+1 555 234 5678\nTEL;TYPE=WORK:234-9999\n"
                             "NOTE:Neighbour\nEND:VCARD\n"));
    // Error output is joined to standard output so that a failed conversion shows its reason in
    // the assertion below.
    nuvtest::CommandResult converted = nuvtest::runCommand(
        "abook --convert --informat vcard --infile " + nuvtest::shellQuoted(rig.path("in.vcf")) +
        " --outformat abook --outfile " + nuvtest::shellQuoted(rig.path("addressbook")) + " 2>&1");
    // Stops here on failure, because the import would have no proper file to read.
    ASSERT_EQ(converted.exitCode, 0) << converted.output;
    EXPECT_EQ(rig.run({"import", rig.path("addressbook")}), 0) << rig.err;
    // The vCard names the cell number first, yet the work number is expected first. The name is
    // "John Smith", not "Smith, John", since abook keeps a name in one field.
    EXPECT_EQ(rig.read("NUV.DIR"),
              DirectoryFile({Entry("JS", "John Smith", "Work, Neighbour", "234-9999"),
                             Entry("JS", "John Smith", "Mobile, Neighbour", "001-555-234-5678")}))
        << rig.read("addressbook");
}

TEST(NuvdirImport, KeepsTheEntriesThereInTheirOrderOrReplacesThem) {
    NuvdirRig rig;
    // Z stands before A on purpose: an import that sorted the directory would fail the comparison
    // below.
    std::vector<std::string> old = {Entry("ZZ", "Zed, Zoe", "", "555-0001"),
                                    Entry("AA", "Aardvark, Al", "", "555-0002")};
    rig.write("NUV.DIR", DirectoryFile(old));
    rig.write("in.vcf", kThreeContacts);
    EXPECT_EQ(rig.run({"import", rig.path("in.vcf")}), 0) << rig.err;
    std::vector<std::string> both = old;
    // New entries go behind the old ones, in the order of the input.
    both.insert(both.end(), kThreeContactsEntries.begin(), kThreeContactsEntries.end());
    EXPECT_EQ(rig.read("NUV.DIR"), DirectoryFile(both));

    // By now the file holds the two old entries and the five imported ones; --replace drops them
    // all before adding the five again.
    EXPECT_EQ(rig.run({"import", "--replace", rig.path("in.vcf")}), 0) << rig.err;
    EXPECT_EQ(rig.read("NUV.DIR"), DirectoryFile(kThreeContactsEntries));
}

TEST(NuvdirImport, ReadsStandardInputAsDash) {
    NuvdirRig rig;
    rig.write("in.vcf", kThreeContacts);
    // Redirects the stdin of the whole test process to the card file, so that "-" has something to
    // read.
    FILE* saved = std::freopen(rig.path("in.vcf").c_str(), "rb", stdin);
    ASSERT_NE(saved, nullptr);
    // There is no file name to go by and no --format is given, so the format has to be found from
    // the data itself.
    EXPECT_EQ(rig.run({"import", "-"}), 0) << rig.err;
    EXPECT_EQ(rig.read("NUV.DIR"), DirectoryFile(kThreeContactsEntries));
}

TEST(NuvdirImport, DryRunPrintsTheEntriesAndWritesNothing) {
    NuvdirRig rig;
    rig.write("in.vcf", kThreeContacts);
    EXPECT_EQ(rig.run({"import", "--dry-run", rig.path("in.vcf")}), 0) << rig.err;
    std::string printed;
    // Printed entries end in LF alone, unlike the CR LF lines of the directory file.
    for (const std::string& e : kThreeContactsEntries) printed += e + "\n";
    EXPECT_EQ(rig.out, printed);
    // The file must not even be created empty.
    EXPECT_FALSE(std::filesystem::exists(rig.path("NUV.DIR")));
}

TEST(NuvdirImport, InternationalPrefixOrThePlusKept) {
    NuvdirRig rig;
    rig.write("in.vcf",
              Crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Ann Lee\nTEL:+44 20 7946 0018\nEND:VCARD\n"));
    // The prefix takes the place of the plus: +44 becomes 01144, where the default would give
    // 0044.
    EXPECT_EQ(rig.run({"import", "--international", "011", rig.path("in.vcf")}), 0);
    EXPECT_EQ(rig.read("NUV.DIR"),
              DirectoryFile({Entry("AL", "Ann Lee", "", "01144-20-7946-0018")}));
    // Also covers the spelling with an equals sign. With keep the plus stays in the number, and
    // --replace removes the entry of the first run, so one entry is expected.
    EXPECT_EQ(rig.run({"import", "--replace", "--international=keep", rig.path("in.vcf")}), 0);
    EXPECT_EQ(rig.read("NUV.DIR"), DirectoryFile({Entry("AL", "Ann Lee", "", "+44-20-7946-0018")}));
}

// With a long-distance code in NUV.CNF the dialer shortens some numbers
// before dialing; an international number can be hit by it too.
TEST(NuvdirImport, SaysWhenTheLongDistanceRuleChangesWhatIsDialed) {
    NuvdirRig rig;
    // Stands for the code in NUV.CNF and has to be set before the run that uses it.
    rig.ldistCode = "1-";
    rig.write("in.vcf", Crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Ann Lee\nTEL:+1 555 234 5678\n"
                             "TEL:555-0100\nEND:VCARD\n"));
    // The message is a notice only; the entry is imported and the status stays 0.
    EXPECT_EQ(rig.run({"import", rig.path("in.vcf")}), 0) << rig.err;
    // The number is stored as 001-555-234-5678. The code "1-" is found after the two zeros, and it
    // is dropped together with the "555-" behind it, which leaves 00234-5678.
    EXPECT_NE(rig.err.find("Ann Lee (+1 555 234 5678): the long-distance code \"1-\" of NUV.CNF "
                           "makes the dialer dial 00234-5678"),
              std::string::npos)
        << rig.err;
    // 555-0100 does not contain "1-", so nothing may be said about it.
    EXPECT_EQ(rig.err.find("(555-0100)"), std::string::npos) << rig.err;
}

TEST(NuvdirImport, RefusedNumbersAreReportedAndTheRestImported) {
    NuvdirRig rig;
    // Three of the four numbers hold letters: an extension, a word number, and the ext parameter
    // of a tel: URI, which is still there after the scheme is taken off.
    rig.write("in.vcf", Crlf("BEGIN:VCARD\nVERSION:4.0\nFN:Ann Lee\nTEL:555-0100 ext. 12\n"
                             "TEL:1-800-FLOWERS\nTEL;VALUE=uri:tel:+1-555-555-0101;ext=5\n"
                             "TEL:555-0102\nEND:VCARD\n"));
    // Status 1: something was left out, but the good number of the same card was still written.
    EXPECT_EQ(rig.run({"import", rig.path("in.vcf")}), 1);
    EXPECT_EQ(rig.read("NUV.DIR"), DirectoryFile({Entry("AL", "Ann Lee", "", "555-0102")}));
    for (const char* refused :
         {"\"555-0100 ext. 12\" not imported: letters", "\"1-800-FLOWERS\" not imported: letters",
          "\"+1-555-555-0101;ext=5\" not imported: letters"})
        EXPECT_NE(rig.err.find(refused), std::string::npos) << refused << "\n" << rig.err;
}

// A failing input, a wrong format, an unwritable or full directory: a
// message naming the file, status 2 (1 for a full directory), and the
// directory file exactly as it was.
TEST(NuvdirImport, ErrorsLeaveTheDirectoryUntouched) {
    // Each case starts from these bytes and has to end with them.
    const std::string oldDirectory = DirectoryFile({Entry("ZZ", "Zed, Zoe", "", "555-0001")});
    struct Case {
        std::string what;
        // Options and format names may be mixed in; the loop below tells them from file names.
        std::vector<std::string> arguments;  // the inputs: names in the scratch directory
        int status;
        std::string message;
    };
    // The first three cases force a wrong format on a well-formed file, so the message has to come
    // from the reader chosen by --format. The case with in.vcf before missing.vcf shows that
    // nothing is written until the inputs have been read: the good file alone would have changed
    // the directory.
    const std::vector<Case> cases = {
        {"a CSV file named as vCard",
         {"--format", "vcard", "people.csv"},
         2,
         "people.csv:1: not a vCard file: no BEGIN:VCARD before this line; nothing imported"},
        {"a vCard named as CSV",
         {"--format", "csv", "in.vcf"},
         2,
         "in.vcf:1: not an address-book CSV file: the header row names no name column"},
        {"a vCard named as abook",
         {"--format", "abook", "in.vcf"},
         2,
         "in.vcf:1: not an abook addressbook file: this line is not a key=value line"},
        {"a card that never ends",
         {"cut.vcf"},
         2,
         "cut.vcf:1: the card that starts here has no END:VCARD; nothing imported"},
        {"a CSV file with a broken quote", {"broken.csv"}, 2, "broken.csv:2: not a CSV file:"},
        {"a missing file after a good one",
         {"in.vcf", "missing.vcf"},
         2,
         "missing.vcf: No such file or directory; nothing imported"},
        {"a directory as input", {"folder"}, 2, "folder: is a directory; nothing imported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NuvdirRig rig;
        // The whole set of input files is made for each case, though a case names only one or two
        // of them.
        rig.write("NUV.DIR", oldDirectory);
        rig.write("in.vcf", kThreeContacts);
        rig.write("people.csv", "Name,Phone\nAnn,555-0100\n");
        // The card has a name and a number but no END:VCARD, as if the file had been cut off.
        rig.write("cut.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nTEL:555-0100\n");
        // The x after the closing quote breaks the second line, the line that the message names.
        rig.write("broken.csv", "Name,Phone\n\"Ann\"x,555-0100\n");
        std::filesystem::create_directory(rig.path("folder"));
        std::vector<std::string> arguments = {"import"};
        // Options and the three format names are passed as they are, and anything else gets the
        // rig's folder in front. An input file called "csv" would therefore be taken for a format
        // name.
        for (const std::string& a : c.arguments)
            arguments.push_back(
                a.starts_with("-") || a == "vcard" || a == "csv" || a == "abook" ? a : rig.path(a));
        EXPECT_EQ(rig.run(arguments), c.status) << rig.err;
        EXPECT_NE(rig.err.find(c.message), std::string::npos) << rig.err;
        EXPECT_EQ(rig.read("NUV.DIR"), oldDirectory);
    }
}

TEST(NuvdirImport, ReadOnlyDirectoryFileIsLeftAlone) {
    NuvdirRig rig;
    const std::string old = DirectoryFile({Entry("ZZ", "Zed, Zoe", "", "555-0001")});
    rig.write("NUV.DIR", old);
    rig.write("in.vcf", kThreeContacts);
    ::chmod(rig.path("NUV.DIR").c_str(), 0444);
    // The mode 0444 has to be respected by the command itself: renaming a new file over the old
    // one needs write permission on the folder, not on the file, and would succeed.
    EXPECT_EQ(rig.run({"import", rig.path("in.vcf")}), 2);
    EXPECT_NE(rig.err.find("NUV.DIR: the file is read-only; nothing changed"), std::string::npos)
        << rig.err;
    EXPECT_EQ(rig.read("NUV.DIR"), old);
    // Lists the folder to find leftovers of a save that was given up.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(rig.home.path()))
        names.push_back(e.path().filename().string());
    // The two are NUV.DIR and in.vcf; a further file written by this test would have to be counted
    // here.
    EXPECT_EQ(names.size(), 2u) << "no temporary file left beside it";
}

TEST(NuvdirImport, TheFileKeepsItsModeAndALinkKeepsPointingAtIt) {
    NuvdirRig rig;
    rig.write("phones.dir", DirectoryFile({Entry("ZZ", "Zed, Zoe", "", "555-0001")}));
    ::chmod(rig.path("phones.dir").c_str(), 0640);
    // The target is relative, so it is looked up in the folder of the link and not in the working
    // directory.
    std::filesystem::create_symlink("phones.dir", rig.path("NUV.DIR"));
    rig.write("in.vcf", kThreeContacts);
    EXPECT_EQ(rig.run({"import", rig.path("in.vcf")}), 0) << rig.err;
    // Renaming a new file over NUV.DIR itself would turn the link into a plain file and leave
    // phones.dir as it was.
    EXPECT_TRUE(std::filesystem::is_symlink(rig.path("NUV.DIR")));
    struct stat st {};
    ASSERT_EQ(::stat(rig.path("phones.dir").c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type, which st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Text from the imported contacts in phones.dir shows that the write went through the link.
    EXPECT_NE(rig.read("phones.dir").find("Example Software Co."), std::string::npos);
}

// Gives entries that differ in name and number: entry 0 has the number 1000, entry 797 has 1797.
std::vector<std::string> NumberedEntries(int count) {
    std::vector<std::string> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(Entry("", "Entry " + std::to_string(i), "", std::to_string(1000 + i)));
    return entries;
}

TEST(NuvdirImport, StopsBeforeTheEightHundredEntryLimitAndSaysHowManyWereLeftOut) {
    NuvdirRig rig;
    // 798 entries leave room for two of the five, so the first two are added and three are left
    // out.
    std::vector<std::string> old = NumberedEntries(798);
    rig.write("NUV.DIR", DirectoryFile(old));
    rig.write("in.vcf", kThreeContacts);
    // Status 1, as the import was only partly done.
    EXPECT_EQ(rig.run({"import", rig.path("in.vcf")}), 1);
    old.push_back(kThreeContactsEntries[0]);
    old.push_back(kThreeContactsEntries[1]);
    EXPECT_EQ(rig.read("NUV.DIR"), DirectoryFile(old));
    EXPECT_NE(rig.err.find("3 entries left out: a directory holds at most 800 entries"),
              std::string::npos)
        << rig.err;

    // Full: nothing to add, nothing written.
    EXPECT_EQ(rig.run({"import", rig.path("in.vcf")}), 1);
    EXPECT_EQ(rig.read("NUV.DIR"), DirectoryFile(old));
    EXPECT_NE(rig.err.find("5 entries left out"), std::string::npos) << rig.err;
    EXPECT_NE(rig.err.find("nothing imported"), std::string::npos) << rig.err;
}

TEST(NuvdirImport, ADirectoryThatWouldLoseTextIsNotRewritten) {
    // Three files that cannot be loaded and saved unchanged: a line of 80 characters, of which 74
    // are kept, text behind a Ctrl-Z, where reading ends, and 801 entries, one over the limit. The
    // literal is split after \x1A because B is a hex digit and would become part of the escape.
    for (const std::string& old : {std::string(80, 'x') + "\r\n",
                                   std::string("A\r\n\x1A"
                                               "B\r\n"),
                                   DirectoryFile(NumberedEntries(801))}) {
        NuvdirRig rig;
        rig.write("NUV.DIR", old);
        rig.write("in.vcf", kThreeContacts);
        // Status 2 and not 1, because the import is refused as a whole. A directory already over
        // the limit is thus treated differently from one that the new entries would fill.
        EXPECT_EQ(rig.run({"import", rig.path("in.vcf")}), 2);
        EXPECT_NE(rig.err.find("writing it would lose text"), std::string::npos) << rig.err;
        EXPECT_EQ(rig.read("NUV.DIR"), old);
    }
}

TEST(NuvdirImport, FindsTheProgramsDirectoryFileWhateverItsCase) {
    NuvdirRig rig;
    // The command is given no directory name, so it has to find the lower-case file by itself.
    rig.write("nuv.dir", DirectoryFile({Entry("ZZ", "Zed, Zoe", "", "555-0001")}));
    rig.write("in.vcf", kThreeContacts);
    EXPECT_EQ(rig.run({"import", rig.path("in.vcf")}), 0) << rig.err;
    // On a file system that ignores case, NUV.DIR exists as another name for nuv.dir. The test
    // therefore fails only if both names exist and are different files.
    EXPECT_FALSE(std::filesystem::exists(rig.path("NUV.DIR")) &&
                 !std::filesystem::equivalent(rig.path("NUV.DIR"), rig.path("nuv.dir")));
    EXPECT_NE(rig.read("nuv.dir").find("Example Software Co."), std::string::npos);
}

TEST(NuvdirCommandLine, UsageErrors) {
    // Covers no command, an unknown one, import without an input, an unknown format, an option
    // without its value, a prefix with a plus in it, and an unknown option.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{},
                                               {"frobnicate"},
                                               {"import"},
                                               {"import", "--format", "ldif", "x"},
                                               {"import", "--into"},
                                               {"import", "--international", "+1", "x"},
                                               {"import", "--bogus", "x"}}) {
        NuvdirRig rig;
        EXPECT_EQ(rig.run(arguments), 2);
        // The usage text goes to standard error here, while --help below prints to standard output
        // with status 0.
        EXPECT_NE(rig.err.find("Usage: nuvdir"), std::string::npos) << rig.err;
    }
    NuvdirRig rig;
    EXPECT_EQ(rig.run({"--help"}), 0);
    EXPECT_NE(rig.out.find("--international"), std::string::npos);
    EXPECT_EQ(rig.run({"--version"}), 0);
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // output begins with "nuvdir " and leaves the version open.
    EXPECT_EQ(rig.out.rfind("nuvdir ", 0), 0u) << rig.out;
}

}  // namespace
}  // namespace nuvdir
