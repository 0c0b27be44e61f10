#pragma once

namespace nuv {

struct Dialer;

// What the search was started for: F3 searches the initials, F4 the text.
enum class SearchMode { Initials, Text };

// The browse loop's commands that work on the directory. Each takes over the
// window until the user leaves it and returns to the browse loop.
void SearchDirectory(Dialer& dialer, SearchMode mode);  // F3, F4
void EditDirectory(Dialer& dialer);                     // F7
void ChooseDirectoryFile(Dialer& dialer);               // F2

}  // namespace nuv
