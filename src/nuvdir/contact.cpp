/*
 * Reduces the words for a phone to a place and a kind, then joins them into one label. The words
 * only set flags, so their order and repeats make no difference.
 */
#include "nuvdir/contact.h"

#include "nuvdir/text_util.h"

namespace nuvdir {
std::string PhoneTypeLabel(const std::vector<std::string>& words) {
    bool home = false, work = false, mobile = false, fax = false, pager = false, main = false,
         car = false;
    for (const std::string& word : words) {
        std::string w = Lower(word);
        if (w == "home" || w == "private" || w == "personal") home = true;
        if (w == "work" || w == "business" || w == "office" || w == "company") work = true;
        if (w == "cell" || w == "mobile" || w == "iphone" || w == "cellular") mobile = true;
        if (w == "fax" || w == "facsimile") fax = true;
        if (w == "pager" || w == "beeper") pager = true;
        if (w == "main" || w == "primary") main = true;
        if (w == "car") car = true;
    }
    // The first match wins: "home", "cell" and "fax" together give "Home fax", and mobile is
    // dropped.
    std::string kind = fax ? "fax" : pager ? "pager" : mobile ? "mobile" : car ? "car" : "";
    std::string place = home ? "Home" : work ? "Work" : "";
    if (!place.empty()) return kind.empty() ? place : place + " " + kind;
    if (!kind.empty())
        return std::string(1, static_cast<char>(kind[0] - 'a' + 'A')) + kind.substr(1);
    // "Main" shows only when neither a place nor a kind was found.
    return main ? "Main" : "";
}

}  // namespace nuvdir
