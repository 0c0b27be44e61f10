/*
 * Tables of names and patterns check the rules for DOS file names: which host names can be shown
 * to a DOS program, and which names a wildcard pattern finds. For matching, pattern and name are
 * both split by toFields and then compared field by field.
 */
#include "pc/dos/dos_names.h"

#include <gtest/gtest.h>

namespace pc::dos_names {
namespace {

TEST(DosNames, WhichHostNamesFitEightDotThree) {
    struct Case {
        const char* name;
        bool fits;
    };
    // The limits are eight characters before the dot and three after it, so ABCDEFGH.IJK just
    // fits. Lower case is accepted; a second dot, a leading or trailing dot, a space, a plus sign
    // or a byte above 7Fh is not.
    for (const Case& c : {Case{"NUV.DIR", true},
                          {"nuv.dir", true},
                          {"README", true},
                          {"ABCDEFGH.IJK", true},
                          {"A-B_C~1.$$$", true},
                          {"ABCDEFGHI.DIR", false},
                          {"A.DIRX", false},
                          {"A.B.C", false},
                          {".profile", false},
                          {"A.", false},
                          {"two words", false},
                          {"a+b.txt", false},
                          {"caf\xc3\xa9.dir", false},
                          {"", false},
                          {".", false},
                          {"..", false}}) {
        EXPECT_EQ(fitsEightDotThree(c.name), c.fits) << c.name;
    }
}

TEST(DosNames, PatternsMatchAsOnDos) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A ? also matches the blank past the end of a name, so NUV?.* finds NUV.DIR but not the five
    // letters of NUVRR. A * fills the rest of its field and what follows it there is dropped: N*X
    // acts as N*. A lone * leaves the extension blank, so it finds README but not NUV.DIR.
    for (const Case& c : {Case{"*.*", "NUV.DIR", true},
                          {"*.*", "README", true},
                          {"*.DIR", "NUV.DIR", true},
                          {"*.dir", "NUV.DIR", true},
                          {"*.DIR", "NUV.CNF", false},
                          {"NUV?.*", "NUV.DIR", true},
                          {"NUV?.*", "NUVR.EXE", true},
                          {"NUV?.*", "NUVRR.EXE", false},
                          {"*", "README", true},
                          {"*", "NUV.DIR", false},
                          {"N*X.DIR", "NUV.DIR", true},
                          {"???.DIR", "AB.DIR", true},
                          {"NUV.DIR", "NUV.DIR", true},
                          {"NUV.DIR", "NUV.DI", false}}) {
        Fields pattern{}, name{};
        ASSERT_TRUE(toFields(c.pattern, pattern)) << c.pattern;
        ASSERT_TRUE(toFields(c.name, name)) << c.name;
        EXPECT_EQ(matches(pattern, name), c.match) << c.pattern << " " << c.name;
    }
}

TEST(DosNames, UpperChangesOnlyLetters) {
    // The byte E4h is a letter in some character sets, but it must pass through unchanged.
    EXPECT_EQ(upper("a-z\xe4.dir"), "A-Z\xe4.DIR");
}

}  // namespace
}  // namespace pc::dos_names
