/*
 * Reads vCards in layers: the bytes are brought to UTF-8 and cut into physical lines, folded lines
 * are joined into logical ones, parseProperty splits each into name, parameters and value, and
 * addProperty stores the known ones in the open card. Values are decoded only at that last step,
 * since encoding and character set depend on the property's own parameters. A structural error
 * ends the reading with a message and line; contacts from earlier cards may then already be in the
 * result, so callers test the error first.
 */
#include "nuvdir/vcard_reader.h"

#include <optional>
#include <string>
#include <vector>

#include "nuvdir/text_codec.h"
#include "nuvdir/text_util.h"

namespace nuvdir {
namespace {

// The text points into the bytes given to physicalLines, which must outlive it.
struct PhysicalLine {
    std::string_view text;
    int number;
};

std::vector<PhysicalLine> physicalLines(std::string_view bytes) {
    std::vector<PhysicalLine> lines;
    int number = 1;
    std::size_t start = 0;
    // Runs one step past the end so that a last line without a line end is stored too.
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n') continue;
        lines.push_back({bytes.substr(start, i - start), number++});
        // CR LF counts as one line end, while a lone CR or LF also ends a line; otherwise the
        // reported line numbers would double.
        if (i + 1 < bytes.size() && bytes[i] == '\r' && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Text that ends in a line end leaves an empty piece behind it, which is no line.
    if (!lines.empty() && lines.back().text.empty()) lines.pop_back();
    return lines;
}

struct Property {
    std::string name;  // upper case, without a group
    std::vector<std::pair<std::string, std::string>>
        params;  // upper-case names; "" for 2.1 bare ones
    std::string value;
    int line = 0;

    // Gathers repeated parameters and comma lists alike: "TYPE=home,voice;TYPE=pref" gives home,
    // voice, pref. `wanted` must be upper case, or empty for the bare ones.
    std::vector<std::string> paramValues(std::string_view wanted) const {
        std::vector<std::string> values;
        for (const auto& [name, value] : params) {
            if (name != wanted) continue;
            for (std::string& v : SplitOn(value, ',')) values.push_back(Trim(v));
        }
        return values;
    }
    // `value` must be upper case, since only the stored side is folded.
    bool hasParamValue(std::string_view name, std::string_view value) const {
        for (const std::string& v : paramValues(name))
            if (Upper(v) == value) return true;
        return false;
    }
    bool quotedPrintable() const {
        // The encoding may be named by a parameter or stand as a bare word.
        return hasParamValue("ENCODING", "QUOTED-PRINTABLE") ||
               hasParamValue("", "QUOTED-PRINTABLE");
    }
};

// Splits "group.NAME;P=V;BARE:value", honouring double quotes in parameters.
std::optional<Property> parseProperty(std::string_view line, int number) {
    Property property;
    property.line = number;
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    std::size_t i = 0;
    for (; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            // The quotes themselves are dropped; between them ';' and ':' are ordinary characters.
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == ';' || c == ':')) {
            parts.push_back(current);
            current.clear();
            if (c == ':') break;
            continue;
        }
        current += c;
    }
    // No unquoted colon was found, so this is no property. Past this point `parts` has at least
    // the name.
    if (i >= line.size()) return std::nullopt;
    property.value = std::string(line.substr(i + 1));
    std::string name = Upper(Trim(parts[0]));
    // "item1.TEL;TYPE=home;CELL:55" gives the name TEL, the parameters (TYPE, home) and ("",
    // CELL), and the value 55.
    if (std::size_t dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
    property.name = name;
    for (std::size_t k = 1; k < parts.size(); ++k) {
        std::size_t eq = parts[k].find('=');
        if (eq == std::string::npos) {
            property.params.emplace_back("", Trim(parts[k]));
        } else {
            property.params.emplace_back(Upper(Trim(parts[k].substr(0, eq))),
                                         Trim(parts[k].substr(eq + 1)));
        }
    }
    return property;
}

std::string decodeQuotedPrintable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An '=' without two hex digits after it is kept literally. "=C3=A9" gives the two bytes
        // of é in UTF-8.
        if (text[i] == '=' && i + 2 < text.size() && IsHexDigit(text[i + 1]) &&
            IsHexDigit(text[i + 2])) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value as UTF-8: quoted-printable undone, then the CHARSET applied;
// bytes that are not UTF-8 and name no set are taken as Windows-1252.
std::string textOf(const Property& property) {
    // The order matters: quoted-printable hides bytes that belong to the character set, so it is
    // undone first.
    std::string bytes =
        property.quotedPrintable() ? decodeQuotedPrintable(property.value) : property.value;
    std::vector<std::string> charsets = property.paramValues("CHARSET");
    if (!charsets.empty()) {
        // An unknown set, or bytes not valid in it, falls through to the guesses below.
        if (std::optional<std::string> utf8 = ToUtf8(bytes, charsets.front())) return *utf8;
    }
    if (IsUtf8(bytes)) return bytes;
    return ToUtf8(bytes, "WINDOWS-1252").value_or(bytes);
}

// Splits a structured value on unescaped ';' and undoes the escapes.
std::vector<std::string> components(std::string_view value) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // Skips the escaped character, so that "a\;b;c" gives "a;b" and "c". A backslash at the
        // very end is kept.
        if (c == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            parts.back() += next == 'n' || next == 'N' ? '\n' : next;
        } else if (c == ';') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    for (std::string& part : parts) part = Trim(part);
    return parts;
}

// For values that are not structured: the escapes are undone and the pieces joined again, so an
// unescaped ';' stays in the text.
std::string text(std::string_view value) {
    std::string joined;
    std::vector<std::string> parts = components(value);
    for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? ";" : "") + parts[i];
    return joined;
}

void addProperty(Contact& contact, const Property& property) {
    const std::string& name = property.name;
    if (name == "FN") {
        contact.fullName = text(textOf(property));
    } else if (name == "N") {
        std::vector<std::string> parts = components(textOf(property));
        // Trailing components may be left out; this makes the indexes below valid, with empty
        // strings for the absent ones.
        parts.resize(5);
        contact.familyName = parts[0];
        contact.givenName = parts[1];
        contact.additionalNames = parts[2];
    } else if (name == "ORG") {
        std::vector<std::string> parts = components(textOf(property));
        std::string organisation;
        for (const std::string& part : parts) {
            // Empty units are skipped, so "Works;;Sales" becomes "Works, Sales".
            if (part.empty()) continue;
            organisation += (organisation.empty() ? "" : ", ") + part;
        }
        contact.organisation = organisation;
    } else if (name == "NOTE") {
        // The first note with text is kept, whereas a repeated FN, N or ORG overwrites the earlier
        // one.
        if (contact.note.empty()) contact.note = text(textOf(property));
    } else if (name == "X-NUV-INITIALS") {
        contact.initials = text(textOf(property));
        contact.initialsGiven = true;
    } else if (name == "TEL") {
        std::vector<std::string> words = property.paramValues("TYPE");
        // Bare words such as HOME in "TEL;HOME:55" count as types as well.
        for (const std::string& bare : property.paramValues("")) words.push_back(bare);
        std::string number = Trim(textOf(property));
        // The value may be a URI, "tel:+44...", whose scheme is not part of the number.
        if (Upper(number.substr(0, 4)) == "TEL:") number = number.substr(4);
        contact.phones.push_back({number, PhoneTypeLabel(words)});
    }
}

}  // namespace

ReadResult ReadVcards(std::string_view bytes) {
    ReadResult result;
    // Declared out here because `bytes`, and the lines cut from it, point into it until the end of
    // the function.
    std::string converted;
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        converted = ToUtf8(bytes, "UTF-16").value_or("");
        bytes = converted;
    }
    bytes = WithoutBom(bytes);

    std::vector<PhysicalLine> lines = physicalLines(bytes);
    std::optional<Contact> card;
    int depth = 0;
    bool sawCard = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string logical(lines[i].text);
        int number = lines[i].number;
        if (Trim(logical).empty()) continue;
        // Only the part before the first colon is searched, so a value that mentions the word does
        // not count.
        bool qp = Upper(logical.substr(0, logical.find(':'))).find("QUOTED-PRINTABLE") !=
                  std::string::npos;
        while (i + 1 < lines.size()) {
            std::string_view next = lines[i + 1].text;
            if (!next.empty() && (next[0] == ' ' || next[0] == '\t')) {
                // One leading blank or tab marks a folded line and is removed; further ones belong
                // to the value.
                logical += next.substr(1);
            } else if (qp && !logical.empty() && logical.back() == '=') {
                // A quoted-printable line ending in '=' goes on in the next line without a line
                // end between them.
                logical.pop_back();
                logical += next;
            } else {
                break;
            }
            ++i;
        }
        std::optional<Property> property = parseProperty(logical, number);
        std::string name = property ? property->name : "";
        std::string value = property ? Upper(Trim(property->value)) : "";
        if (name == "BEGIN" && value == "VCARD") {
            // Cards can be nested. Only the outermost one opens a contact, and `card` is set
            // exactly while depth is above 0, so END never takes depth below zero.
            if (depth++ == 0) {
                card = Contact{};
                card->line = number;
                sawCard = true;
            }
            continue;
        }
        if (!card) {
            // An unparsable line also gets here, with an empty name; inside a card it is ignored.
            result.error = sawCard ? "text after the last card is not a vCard"
                                   : "not a vCard file: no BEGIN:VCARD before this line";
            result.errorLine = number;
            return result;
        }
        if (name == "END" && value == "VCARD") {
            if (--depth == 0) {
                result.contacts.push_back(*card);
                card.reset();
            }
            continue;
        }
        // Properties of a nested card (depth 2 or more) describe someone else and are left out.
        if (depth == 1 && property) addProperty(*card, *property);
    }
    // Reports the line of the BEGIN, as the end of the file would not show which card is open.
    if (card) {
        result.error = "the card that starts here has no END:VCARD";
        result.errorLine = card->line;
        return result;
    }
    if (!sawCard) result.error = "not a vCard file: it holds no BEGIN:VCARD";
    return result;
}

}  // namespace nuvdir
