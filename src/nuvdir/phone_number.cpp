/*
 * Rewrites a number from an address book into the characters an entry can carry, or gives a reason
 * for refusing it. The text is decoded to code points first, so that Unicode blanks and dashes
 * count as separators. One pass then collects the dialable characters and notes anything else, and
 * the refusals are decided after it.
 */
#include "nuvdir/phone_number.h"

#include "entries/entry_format.h"
#include "nuvdir/text_codec.h"

namespace nuvdir {
namespace {

// Besides the ASCII ones: no-break, thin and narrow no-break spaces, the Unicode hyphens and
// dashes, and the minus sign.
bool isSeparator(char32_t c) {
    return c == ' ' || c == '\t' || c == '.' || c == '-' || c == '/' || c == '(' || c == ')' ||
           c == 0xA0 || c == 0x2009 || c == 0x202F || (c >= 0x2010 && c <= 0x2015) || c == 0x2212;
}

bool isLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0x24F);
}

}  // namespace

DialableNumber MakeDialable(std::string_view written, const InternationalPrefix& international) {
    std::u32string text = DecodeUtf8(written);
    while (!text.empty() && isSeparator(text.front()) && text.front() != '(') text.erase(0, 1);
    bool plus = !text.empty() && text.front() == '+';
    if (plus) {
        text.erase(0, 1);
        // "+44 (0)20 ..." writes the trunk prefix that an international call leaves out.
        std::size_t trunk = text.find(U"(0)");
        // Only done after a "+"; in a national number the "(0)" is needed and stays as a 0.
        if (trunk != std::u32string::npos) text.erase(trunk, 3);
    }
    std::string number;
    bool pendingSeparator = false;
    bool letters = false;
    std::string other;
    for (char32_t c : text) {
        if (isSeparator(c)) {
            pendingSeparator = true;
            continue;
        }
        if ((c >= '0' && c <= '9') || c == '*' || c == '#' || c == ',') {
            // The separator is written only once a further character follows, so runs collapse and
            // none is left at either end: "(020) / 55 " becomes "020-55".
            if (pendingSeparator && !number.empty()) number += '-';
            pendingSeparator = false;
            number += static_cast<char>(c);
            continue;
        }
        if (isLetter(c)) {
            letters = true;
        } else if (other.empty()) {
            // The first offending character is enough for the message.
            other = EncodeUtf8(std::u32string(1, c));
        }
    }
    DialableNumber result;
    if (letters) {
        result.refusal =
            "letters in the number (an extension or a word): the dialer cannot dial them";
        return result;
    }
    if (!other.empty()) {
        result.refusal = "\"" + other + "\" in the number: the dialer cannot dial it";
        return result;
    }
    if (number.find_first_of("0123456789") == std::string::npos) {
        result.refusal = "no digits";
        return result;
    }
    // Added before the length check because the prefix takes up room too: "+44 (0)20 55" becomes
    // "44-20-55", then "0044-20-55", 10 characters.
    if (plus) number = (international.keepPlus ? "+" : international.digits) + number;
    if (number.size() > static_cast<std::size_t>(nuv::kMaxNumberWidth)) {
        result.refusal = "longer than the " + std::to_string(nuv::kMaxNumberWidth) +
                         " characters an entry can hold";
        return result;
    }
    result.number = number;
    return result;
}

}  // namespace nuvdir
