/*
 * Turns one contact into directory entries, one for each phone number that can be dialled. Name,
 * initials and the descriptive text are worked out once and shared by all its phones; only the
 * comment and the number differ. Numbers that cannot be dialled go to the refused list with their
 * reason, and whatever was altered to fit an entry is noted beside it.
 */
#include "nuvdir/contact_entries.h"

#include <locale.h>
#include <wctype.h>

#include "entries/entry_format.h"
#include "nuvdir/text_codec.h"
#include "nuvdir/text_util.h"

namespace nuvdir {
namespace {

// Runs of white space (line ends in notes included) as single blanks.
std::string oneLine(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = true;
            continue;
        }
        // A blank is written only once another character follows, so none is left at either end: "
        // a \n b " gives "a b".
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

bool isCp437Letter(uint8_t byte) {
    // The accented letters of code page 437 lie within 0x80 to 0xA5.
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= 0x80 && byte <= 0xA5);
}

// Upper case by Unicode's rules, whatever the user's locale.
char32_t upperCase(char32_t c) {
    // Made once and kept for the life of the process; if the locale is not available, only a to z
    // are raised.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (!utf8) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), utf8));
}

// The first letter of each word, upper case, in code page 437.
std::string initialsOf(const std::vector<std::string>& parts, bool& transliterated) {
    std::string initials;
    for (const std::string& part : parts) {
        for (const std::string& word : SplitOn(oneLine(part), ' ')) {
            std::u32string letters = DecodeUtf8(word);
            if (letters.empty()) continue;
            Cp437Text first = ToCp437(EncodeUtf8(std::u32string(1, upperCase(letters[0]))));
            // A word that does not start with a letter, such as "(home)" or "2nd", adds no
            // initial.
            if (first.bytes.empty() || !isCp437Letter(static_cast<uint8_t>(first.bytes[0])))
                continue;
            transliterated = transliterated || first.transliterated;
            // One letter may be transliterated to several bytes; only the first counts.
            initials += first.bytes[0];
            if (initials.size() == static_cast<std::size_t>(nuv::kInitialsColumns.width))
                return initials;
        }
    }
    return initials;
}

std::string displayName(const Contact& contact) {
    std::string family = oneLine(contact.familyName);
    std::string given = oneLine(contact.givenName);
    // Both parts give "Doe, Jane"; a full name comes before a lone part, and the organisation is
    // the last resort.
    if (!family.empty() && !given.empty()) return family + ", " + given;
    if (!oneLine(contact.fullName).empty()) return oneLine(contact.fullName);
    if (!family.empty()) return family;
    if (!given.empty()) return given;
    return oneLine(contact.organisation);
}

}  // namespace

ContactEntries EntriesOf(const Contact& contact, const InternationalPrefix& international) {
    ContactEntries result;
    std::string name = displayName(contact);
    // An organisation already shown as the name is not repeated in the comment; the note takes its
    // place, unless it says the same again.
    bool nameIsOrganisation = name == oneLine(contact.organisation) && !name.empty();
    std::string about = nameIsOrganisation || oneLine(contact.organisation).empty()
                            ? oneLine(contact.note)
                            : oneLine(contact.organisation);
    if (nameIsOrganisation && about == name) about.clear();

    bool initialsTransliterated = false;
    std::string initials;
    // Stored initials win even when they are empty, so a contact meant to have none gets none made
    // up.
    if (contact.initialsGiven) {
        Cp437Text stored = ToCp437(oneLine(contact.initials));
        initials = stored.bytes;
        initialsTransliterated = stored.transliterated;
    } else if (!oneLine(contact.familyName).empty() || !oneLine(contact.givenName).empty()) {
        // Given name first: the parts yield "JD" where the display name "Doe, Jane" would yield
        // "DJ".
        initials = initialsOf({contact.givenName, contact.additionalNames, contact.familyName},
                              initialsTransliterated);
    } else {
        initials = initialsOf({name}, initialsTransliterated);
    }
    Cp437Text nameText = ToCp437(name);

    for (const Phone& phone : contact.phones) {
        DialableNumber dialable = MakeDialable(phone.number, international);
        // One refused number does not stop the contact's other phones from becoming entries.
        if (dialable.number.empty()) {
            result.refused.push_back({name, phone.number, dialable.refusal});
            continue;
        }
        std::string comment = phone.type;
        // Type "Home" with the text "Chess club" gives "Home, Chess club"; without a type the text
        // stands alone.
        if (!about.empty()) comment += (comment.empty() ? "" : ", ") + about;
        Cp437Text commentText = ToCp437(comment);

        nuv::BuiltEntry built =
            nuv::BuildEntry({initials, nameText.bytes, commentText.bytes, dialable.number});
        ImportedEntry entry;
        entry.entry = built.text;
        // Name and number are kept as they were before conversion, beside the built entry.
        entry.name = name;
        entry.number = phone.number;
        // Initials and name are shared, so a change in either is noted on every entry of the
        // contact.
        if (initialsTransliterated || nameText.transliterated || commentText.transliterated)
            entry.changes.push_back("transliterated to code page 437");
        if (built.initialsCut)
            entry.changes.push_back("initials cut to " +
                                    std::to_string(nuv::kInitialsColumns.width));
        if (built.nameCut)
            entry.changes.push_back("name cut to " + std::to_string(nuv::kNameColumns.width) +
                                    " characters");
        if (built.commentCut) entry.changes.push_back("comment cut");
        result.entries.push_back(entry);
    }
    return result;
}

}  // namespace nuvdir
