#include <gtest/gtest.h>

#include <string>

#include "entries/entry_format.h"
#include "support/nuv_files.h"

namespace nuv {
namespace {

using nuvtest::Entry;

TEST(EntryFormat, BuildPutsEachFieldInItsColumnsAndSaysWhatWasCut) {
    struct Case {
        EntryFields fields;
        std::string entry;
        bool initialsCut, nameCut, commentCut;
    };
    const Case cases[] = {
        {{"JS", "Smith, John", "Pipes", "555-0100"},
         Entry("JS", "Smith, John", "Pipes", "555-0100"),
         false,
         false,
         false},
        {{"ABCDE", std::string(30, 'n'), std::string(30, 'c'), "1"},
         Entry("ABCD", std::string(26, 'n'), std::string(26, 'c'), "1"),
         true,
         true,
         true},
        // A number longer than its 14 columns takes the comment's last ones,
        // always leaving a blank before it.
        {{"", "", std::string(26, 'c'), "0044-20-7946-0018"},
         Entry("", "", std::string(23, 'c'), "0044-20-7946-0018"),
         false,
         false,
         true},
    };
    for (const Case& c : cases) {
        BuiltEntry built = BuildEntry(c.fields);
        EXPECT_EQ(built.text, c.entry);
        EXPECT_EQ(built.initialsCut, c.initialsCut) << c.entry;
        EXPECT_EQ(built.nameCut, c.nameCut) << c.entry;
        EXPECT_EQ(built.commentCut, c.commentCut) << c.entry;
        EXPECT_EQ(NumberOfEntry(built.text), c.fields.number);
    }
}

TEST(EntryFormat, ParseTakesTheNumberAsTheDialerDoes) {
    EntryFields f = ParseEntry(Entry("JS", "Smith, John", "Mobile, Acme", "0044-20-7946-0018"));
    EXPECT_EQ(f.initials, "JS");
    EXPECT_EQ(f.name, "Smith, John");
    EXPECT_EQ(f.comment, "Mobile, Acme");
    EXPECT_EQ(f.number, "0044-20-7946-0018");
    // A blank inside the number: the dialer dials what follows it, and the
    // rest stays in the comment.
    f = ParseEntry(Entry("JS", "Smith, John", "", "1 555 234-5678"));
    EXPECT_EQ(f.number, "234-5678");
    EXPECT_EQ(f.comment, "1 555");
    f = ParseEntry(std::string(kEntryWidth, ' '));
    EXPECT_EQ(f.name + f.comment + f.number + f.initials, "");
}

}  // namespace
}  // namespace nuv
