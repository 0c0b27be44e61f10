/*
 * Checks how MakeDialable rewrites a phone number for the dialer: separators become single
 * hyphens, a leading + becomes an international prefix, and text it can't dial is refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "nuvdir/phone_number.h"

namespace nuvdir {
namespace {

TEST(PhoneNumber, WrittenSoThatTheDialerDialsIt) {
    struct Case {
        std::string written;
        std::string dialable;  // "" when refused
    };
    const Case cases[] = {
        {"+44 20 7946 0018", "0044-20-7946-0018"},
        {"+44 (0)20 7946 0018", "0044-20-7946-0018"},
        {"(020) 7946 0018", "020-7946-0018"},
        {"030/123.456", "030-123-456"},
        {"  555 - 0100 ", "555-0100"},
        {"+1\xC2\xA0"
         "555\xE2\x80\x91"
         "0100",
         "001-555-0100"},  // no-break space, hyphen
        {"*31#555,,12", "*31#555,,12"},
        {"555-0100 ext. 12", ""},
        {"555-0100x12", ""},
        {"1-800-FLOWERS", ""},
        {"555+0100", ""},
        {"--", ""},
        {std::string(41, '5'), ""},
    };
    for (const Case& c : cases) {
        DialableNumber d = MakeDialable(c.written, {});
        EXPECT_EQ(d.number, c.dialable) << c.written;
        // Number and refusal exclude each other: a refused number comes back empty with a reason,
        // an accepted one without.
        EXPECT_EQ(d.refusal.empty(), !c.dialable.empty()) << c.written << ": " << d.refusal;
    }
    // The first option replaces the +, giving 01144-20; with the second true the + stays.
    EXPECT_EQ(MakeDialable("+44 20", {"011", false}).number, "01144-20");
    EXPECT_EQ(MakeDialable("+44 20", {"00", true}).number, "+44-20");
}

}  // namespace
}  // namespace nuvdir
