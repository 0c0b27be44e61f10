#pragma once

#include <string_view>

#include "nuvdir/contact.h"

namespace nuvdir {

// The contacts of abook's addressbook file: a [format] section naming the
// program, then one numbered section per contact with name=, phone=,
// workphone=, mobile=, fax=, nick= and notes= lines. Anything that is not
// a comment, a section or a key=value line makes it an error.
ReadResult ReadAbook(std::string_view bytes);

}  // namespace nuvdir
