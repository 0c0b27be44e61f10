#pragma once

#include <string_view>

#include "nuvdir/contact.h"

namespace nuvdir {

// The contacts of an address-book CSV export: a header row naming the
// columns (name, given/middle/family name, organisation, notes, initials and
// any number of phone columns, typed by their names or by a "Phone 1 - Type"
// column beside "Phone 1 - Value"), then one contact per row. Quoted fields
// may hold commas, quotes and line ends; the separator is the comma, the
// semicolon or the tab, whichever the header row uses; UTF-8 with or without
// a byte-order mark, UTF-16 with one, or Windows-1252. A file whose header
// names no name and no phone column is an error.
ReadResult ReadCsv(std::string_view bytes);

}  // namespace nuvdir
