/*
 * Checks the text of one call log line and the rule that decides whether a call is logged, using
 * plain strings without a screen or a file. CallLine puts name, number, date, time and directory
 * in fixed columns with three blanks between them, and LogTypeAccepts compares the log type with
 * the length of the number.
 */
#include <gtest/gtest.h>

#include <string>

#include "dialer/call_log.h"
#include "support/nuv_files.h"

namespace nuv {
namespace {

using nuvtest::Entry;

TEST(CallLog, HeaderLinesHaveTheirFixedWidths) {
    EXPECT_EQ(kLogHeaderLine1.size(), 75u);
    EXPECT_EQ(kLogHeaderLine2.size(), 78u);
}

struct NumberFieldCase {
    std::string number;
    std::string field;  // columns 29 to 42
};

class CallLineNumberField : public ::testing::TestWithParam<NumberFieldCase> {};

TEST_P(CallLineNumberField, SitsRightAlignedInColumns29To42) {
    const NumberFieldCase& c = GetParam();
    std::string line = CallLine(Entry("JS", "Smith, John", "", c.number), c.number, "07-04-1991",
                                "14:05:09", "NUV.DIR");
    // substr counts from 0, so column 29 is offset 28. Short numbers are padded on the left, and
    // longer ones keep their first 14 characters: the 16-character case loses its final "-9".
    EXPECT_EQ(line.substr(28, 14), c.field);
    EXPECT_EQ(line.substr(42, 3), "   ");
}

INSTANTIATE_TEST_SUITE_P(Lengths, CallLineNumberField,
                         ::testing::Values(NumberFieldCase{"5551234", "       5551234"},
                                           NumberFieldCase{"234-5678", "      234-5678"},
                                           NumberFieldCase{"1-555-234-5678", "1-555-234-5678"},
                                           NumberFieldCase{"1-555-234-5678-9", "1-555-234-5678"}));

TEST(CallLog, LineLaysItsFieldsEndToEnd) {
    std::string entry = Entry("JS", "Smith & Sons Plumbing Supplies", "", "234-5678");
    std::string line = CallLine(entry, "234-5678", "07-04-1991", "14:05:09", "SALES.DIR");
    // The name is cut to 22 characters, which here leaves the blank after "Plumbing". The fields
    // then start at offsets 3, 28, 45, 58 and 69.
    std::string expected =
        "   Smith & Sons Plumbing "
        "   "
        "      234-5678"
        "   "
        "07-04-1991"
        "   "
        "14:05:09"
        "   "
        "sales";
    EXPECT_EQ(line, expected);
    // Each field lies one column inside its run of dashes in the header.
    EXPECT_EQ(kLogHeaderLine2.substr(2, 24), std::string(24, '-'));
    EXPECT_EQ(line.substr(3, 22), "Smith & Sons Plumbing ");
    EXPECT_EQ(line.substr(45, 10), "07-04-1991");
    EXPECT_EQ(line.substr(58, 8), "14:05:09");
    EXPECT_EQ(line.substr(69), "sales");
}

TEST(CallLog, DirectoryColumnIsTheLowerCaseBaseName) {
    auto dirColumn = [](std::string_view dirFile) {
        return CallLine(Entry("JS", "A", "", "1"), "1", "01-01-2000", "00:00:00", dirFile)
            .substr(69);
    };
    EXPECT_EQ(dirColumn("SALES.DIR"), "sales");
    EXPECT_EQ(dirColumn("work.txt"), "work");
    EXPECT_EQ(dirColumn("PHONES"), "phones");
    // The name ends at the first dot, not the last.
    EXPECT_EQ(dirColumn("A.B.DIR"), "a");
}

struct LogTypeCase {
    std::string logType;
    std::string number;
    bool logged;
};

class LogTypeRule : public ::testing::TestWithParam<LogTypeCase> {};

TEST_P(LogTypeRule, DecidesByTheNumbersLength) {
    const LogTypeCase& c = GetParam();
    EXPECT_EQ(LogTypeAccepts(c.logType, c.number), c.logged) << c.logType << " " << c.number;
}

// In these cases "Loc." takes the 8-character number and "LDst" the 14-character one, while a
// 7-character number is logged only under "Both". The type must match in case too, and an unknown
// or empty type logs nothing.
INSTANTIATE_TEST_SUITE_P(
    Types, LogTypeRule,
    ::testing::Values(LogTypeCase{"Loc.", "5551234", false}, LogTypeCase{"Loc.", "234-5678", true},
                      LogTypeCase{"Loc.", "1-555-234-5678", false},
                      LogTypeCase{"LDst", "5551234", false}, LogTypeCase{"LDst", "234-5678", false},
                      LogTypeCase{"LDst", "1-555-234-5678", true},
                      LogTypeCase{"Both", "5551234", true}, LogTypeCase{"Both", "234-5678", true},
                      LogTypeCase{"Both", "1-555-234-5678", true},
                      LogTypeCase{"both", "234-5678", false}, LogTypeCase{"", "234-5678", false},
                      LogTypeCase{"None", "234-5678", false},
                      LogTypeCase{"Loc.", std::string("234-5678\0\0", 10), true}));

}  // namespace
}  // namespace nuv
