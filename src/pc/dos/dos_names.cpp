/*
 * Decides which names fit the 8.3 form and compares them with patterns. toFields turns a name or
 * pattern into eleven blank-padded characters, after which matches compares position by position
 * without knowing about dots or stars. Letters are put in upper case before they are checked or
 * stored.
 */
#include "pc/dos/dos_names.h"

#include <cstring>

namespace pc::dos_names {

bool isNameCharacter(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    if (c >= 0x80) return false;  // host names are UTF-8; DOS would read them as another code page
    // strchr also finds the string's closing NUL, so a zero byte has to be excluded separately.
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

namespace {
bool validPart(std::string_view part, size_t maxLength, bool allowWildcards) {
    if (part.size() > maxLength) return false;
    // Upper case comes first because isNameCharacter rejects small letters.
    for (unsigned char c : upper(part)) {
        if (allowWildcards && (c == '?' || c == '*')) continue;
        if (!isNameCharacter(c)) return false;
    }
    return true;
}

void fillField(std::string_view part, char* field, size_t width) {
    size_t i = 0;
    std::string text = upper(part);
    for (; i < width && i < text.size(); ++i) {
        if (text[i] == '*') {
            for (; i < width; ++i) field[i] = '?';
            return;
        }
        field[i] = text[i];
    }
    for (; i < width; ++i) field[i] = ' ';
}
}  // namespace

bool fitsEightDotThree(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    if (base.empty() || !validPart(base, 8, false)) return false;
    if (dot == std::string_view::npos) return true;
    std::string_view ext = name.substr(dot + 1);
    // A second dot lands in the extension and fails there, so "a.b.c" is refused, as is "a." with
    // nothing after the dot.
    return !ext.empty() && validPart(ext, 3, false);
}

bool toFields(std::string_view name, Fields& fields) {
    if (name == "." || name == "..") {
        fields.fill(' ');
        std::memcpy(fields.data(), name.data(), name.size());
        return true;
    }
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    // A '*' ends its field, so "*" alone and "NUV*" are fine, whatever follows the star.
    auto starCut = [](std::string_view part) {
        size_t star = part.find('*');
        return star == std::string_view::npos ? part : part.substr(0, star + 1);
    };
    base = starCut(base);
    ext = starCut(ext);
    // Unlike fitsEightDotThree, accepts an empty extension. "*" alone thus has three blanks there
    // and matches names without an extension.
    if (base.empty() || !validPart(base, 8, true) || !validPart(ext, 3, true)) return false;
    fillField(base, fields.data(), 8);
    fillField(ext, fields.data() + 8, 3);
    return true;
}

bool matches(const Fields& pattern, const Fields& name) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

bool hasWildcards(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

}  // namespace pc::dos_names
