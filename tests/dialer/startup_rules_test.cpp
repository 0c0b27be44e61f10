/*
 * Checks the startup helpers as plain functions, with no emulated PC: turning a typed name into a
 * directory file name, cleaning the command tail, finding options, cutting the program path and
 * building the syntax text. The command tail has to go through NormalizeCommandTail before
 * HasOption, because options are looked up in capitals.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/config_file.h"
#include "dialer/dialer_profile.h"
#include "dialer/startup.h"

namespace nuv {
namespace {

TEST(StartupRules, FileNameRules) {
    struct Case {
        const char* given;
        const char* dirFile;
    };
    const Case cases[] = {
        {"SMITH", "SMITH.DIR"},
        {"C:\\PHONE\\SMITH.DIR", "SMITH.DIR"},
        {"C:\\PHONE\\SMITH", "SMITH.DIR"},
        {"  SMITH  ", "SMITH.DIR"},
        {"LONGFILENAME.DIR", "NEW.DIR"},
        {"LONGFILENAME", "NEW.DIR"},
        {"A.D", "NEW.DIR"},
        {"A.DIRX", "NEW.DIR"},
        {"ABCDEFGH.TXT", "ABCDEFGH.TXT"},
        {"ABCDEFGHI.TXT", "NEW.DIR"},
        {"C:SMITH", "C:SMITH.DIR"},  // a drive without "\" stays
        {"C:\\PH.ONE\\SMITH", "NEW.DIR"},
        {"SMITH EXTRA", "NEW.DIR"},
    };
    for (const Case& c : cases) EXPECT_EQ(ApplyFileNameRules(c.given), c.dirFile) << c.given;
    // The length of 7 keeps the two zero bytes after SMITH in the string; without it the string
    // would end at the first one. They must not reach the file name.
    EXPECT_EQ(ApplyFileNameRules(std::string("SMITH\0\0", 7)), "SMITH.DIR");
}

TEST(StartupRules, CommandTailIsTrimmedAndUpperCasedLettersOnly) {
    EXPECT_EQ(NormalizeCommandTail(" \t smith/b"), "SMITH/B");
    // Bytes above 0x7F stay as they are, even where they stand for accented letters.
    EXPECT_EQ(NormalizeCommandTail("\x84\x94z"), "\x84\x94Z");
    EXPECT_EQ(NormalizeCommandTail("   "), "");
    EXPECT_EQ(NormalizeCommandTail(""), "");
}

TEST(StartupRules, OptionsAreFoundAnywhere) {
    std::string tail = NormalizeCommandTail("phones/b/t");
    EXPECT_TRUE(HasOption(tail, "/B"));
    EXPECT_TRUE(HasOption(tail, "/T"));
    EXPECT_FALSE(HasOption(tail, "/U"));
    EXPECT_TRUE(HasOption(NormalizeCommandTail("x /h"), "/H"));
    // The blank remains between slash and letter, so "/ B" does not contain "/B".
    EXPECT_FALSE(HasOption(NormalizeCommandTail("/ b"), "/B"));
}

// The backslash is kept so that a file name can be appended directly; a path without one gives an
// empty directory.
TEST(StartupRules, ProgramDirEndsAtTheLastBackslash) {
    EXPECT_EQ(ProgramDirOf("C:\\NUV\\NUVN.EXE"), "C:\\NUV\\");
    EXPECT_EQ(ProgramDirOf("C:\\NUVN.EXE"), "C:\\");
    EXPECT_EQ(ProgramDirOf("NUVN.EXE"), "");
    EXPECT_EQ(ProgramDirOf(""), "");
}

// Both texts have nine lines: where nuvr lists /u, nuvn ends with a blank line. The notice is
// taken from the profile, so its text is not compared here, only its length at the end.
TEST(StartupRules, SyntaxTextsHaveNineLines) {
    std::string nuvn = SyntaxText(NonResidentProfile());
    EXPECT_EQ(nuvn,
              "\r\n"
              "NUVn  vr.1.10\r\n" +
                  std::string(NonResidentProfile().notice) +
                  "\r\n"
                  "\r\n"
                  "  Syntax : NUVN filename /option/option ...\r\n"
                  "\r\n"
                  "  /b  force display to black & white\r\n"
                  "  /t  toggle system time display\r\n"
                  "\r\n");
    std::string nuvr = SyntaxText(ResidentProfile());
    EXPECT_EQ(nuvr,
              "\r\n"
              "NUVr  vr.1.10\r\n" +
                  std::string(ResidentProfile().notice) +
                  "\r\n"
                  "\r\n"
                  "  Syntax : NUVR filename /option/option ...\r\n"
                  "\r\n"
                  "  /b  black & white display\r\n"
                  "  /t  toggle system time display\r\n"
                  "  /u  unload NUVr from memory\r\n");
    EXPECT_EQ(ResidentProfile().notice.size(), 57u);
    EXPECT_EQ(NonResidentProfile().notice.size(), 58u);
}

}  // namespace
}  // namespace nuv
