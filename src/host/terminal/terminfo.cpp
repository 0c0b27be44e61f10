/*
 * Wraps terminfo lookups, folding the library's separate "absent" and "wrong type" results into
 * one empty answer for strings and flags.
 */
#include "host/terminal/terminfo.h"

#include <term.h>

namespace pc::terminfo {

bool load(const std::string& term, int fd) {
    int error = 0;
    return setupterm(term.empty() ? nullptr : term.c_str(), fd, &error) == 0;  // OK
}

void unload() {
    if (cur_term != nullptr) del_curterm(cur_term);
    cur_term = nullptr;
}

std::string string(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    // tigetstr() returns (char*)-1 when the name is not a string capability, and null when the
    // terminal lacks it.
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

int number(const char* name) {
    return tigetnum(const_cast<char*>(name));
}

bool flag(const char* name) {
    return tigetflag(const_cast<char*>(name)) > 0;
}

std::string format(const std::string& capability, long p1, long p2) {
    if (capability.empty()) return {};
    // The result lies in storage the library reuses, hence the copy.
    char* value = tiparm(capability.c_str(), p1, p2);
    return value ? std::string(value) : std::string{};
}

}  // namespace pc::terminfo
