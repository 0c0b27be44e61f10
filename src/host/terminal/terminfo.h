#pragma once

#include <string>

namespace pc::terminfo {

// A thin layer over the terminfo library, whose header defines a macro for
// every capability name and so cannot be included next to ordinary code.

// Loads the description of terminal type `term` (TERM when empty) for
// output on fd; false when there is none.
bool load(const std::string& term, int fd);
// Frees the loaded description (format() works without one).
void unload();
// Capabilities of the loaded description: "" / -1 / false when absent.
std::string string(const char* name);
int number(const char* name);
bool flag(const char* name);
// A parameterised capability with its parameters filled in.
std::string format(const std::string& capability, long p1, long p2 = 0);

}  // namespace pc::terminfo
