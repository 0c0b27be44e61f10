#pragma once

// Contacts become directory entries: one per telephone number.

#include <string>
#include <vector>

#include "nuvdir/contact.h"
#include "nuvdir/phone_number.h"

namespace nuvdir {

struct ImportedEntry {
    std::string entry;                 // 74 characters of code page 437
    std::string name;                  // the contact's name as the address book has it (UTF-8)
    std::string number;                // the number as the address book wrote it
    std::vector<std::string> changes;  // what did not fit as it was: transliterated, cut
};

struct RefusedNumber {
    std::string name;
    std::string number;
    std::string reason;
};

struct ContactEntries {
    std::vector<ImportedEntry> entries;
    std::vector<RefusedNumber> refused;
};

// The entries of one contact: initials (as stored, or the first letters of
// the name's words, up to four), the name as "Family, Given" when both are
// known, else as written, else the organisation; the comment from the
// number's type and the organisation (or the note); the number as the
// dialer can dial it.
ContactEntries EntriesOf(const Contact& contact, const InternationalPrefix& international);

}  // namespace nuvdir
