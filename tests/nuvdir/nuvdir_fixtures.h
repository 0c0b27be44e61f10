#pragma once

// Address-book files the nuvdir tests share, and the entries they give.

#include <string>
#include <vector>

#include "nuvdir/nuvdir_rig.h"
#include "support/nuv_files.h"

namespace nuvtest {

// Three contacts, five numbers, as a phone exports them (vCard 3.0).
inline const std::string kThreeContacts = Crlf(R"(BEGIN:VCARD
VERSION:3.0
N:Smith;John;;;
FN:John Smith
ORG:Acme Ltd
TEL;TYPE=CELL:+1 555 234 5678
TEL;TYPE=HOME,VOICE:234-5678
END:VCARD
BEGIN:VCARD
VERSION:3.0
N:Jones;Mary;Ann;;
FN:Mary Ann Jones
TEL;TYPE=WORK:(020) 7946 0018
TEL;TYPE=WORK,FAX:020.7946.0019
NOTE:Plumber\, evenings
END:VCARD
BEGIN:VCARD
VERSION:3.0
FN:Example Software Co.
ORG:Example Software Co.
TEL:1-800-555-0142
END:VCARD
)");

inline const std::vector<std::string> kThreeContactsEntries = {
    Entry("JS", "Smith, John", "Mobile, Acme Ltd", "001-555-234-5678"),
    Entry("JS", "Smith, John", "Home, Acme Ltd", "234-5678"),
    Entry("MAJ", "Jones, Mary", "Work, Plumber, evenings", "020-7946-0018"),
    Entry("MAJ", "Jones, Mary", "Work fax, Plumber, evening", "020-7946-0019"),
    Entry("ESC", "Example Software Co.", "", "1-800-555-0142"),
};

}  // namespace nuvtest
