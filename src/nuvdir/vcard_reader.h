#pragma once

#include <string_view>

#include "nuvdir/contact.h"

namespace nuvdir {

// The contacts of a vCard file (2.1, 3.0 or 4.0; several cards; folded
// lines; quoted-printable and CHARSET values; a byte-order mark; LF or CR LF
// line ends). Every TEL of a card is one phone. A file without a card, or a
// card that never ends, is an error.
ReadResult ReadVcards(std::string_view bytes);

}  // namespace nuvdir
