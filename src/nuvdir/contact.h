#pragma once

// A contact as the address books hold it, in UTF-8, before it becomes
// directory entries.

#include <string>
#include <vector>

namespace nuvdir {

struct Phone {
    std::string number;  // as written in the address book
    std::string type;    // "Mobile", "Home", "Work", "Work fax", ... or ""
};

struct Contact {
    std::string fullName;  // FN, "Display Name", abook's name
    std::string givenName;
    std::string additionalNames;
    std::string familyName;
    std::string organisation;
    std::string note;
    std::string initials;
    bool initialsGiven = false;  // the address book stores initials (maybe none)
    std::vector<Phone> phones;
    int line = 0;  // where the contact starts in its file, 1-based
};

// What a reader gives: the contacts, or why the file is not what it should be.
struct ReadResult {
    std::vector<Contact> contacts;
    std::string error;  // empty when the file was read
    int errorLine = 0;
};

// The label of a phone type from the words address books use for it
// (vCard TYPE values, CSV column names): CELL and mobile give "Mobile",
// WORK with FAX gives "Work fax"; words it does not know are ignored.
std::string PhoneTypeLabel(const std::vector<std::string>& words);

}  // namespace nuvdir
