/*
 * Reads an abook file line by line, with the current section deciding what a key=value line means.
 * The [format] section is only checked, while any later section opens a contact that the following
 * lines fill in. A contact reaches the result when the next section header or the end of the file
 * closes it.
 */
#include "nuvdir/abook_reader.h"

#include <optional>
#include <string>

#include "nuvdir/text_codec.h"
#include "nuvdir/text_util.h"

namespace nuvdir {
namespace {

// abook writes what the user typed, in the user's character set.
std::string utf8(std::string_view value) {
    if (IsUtf8(value)) return std::string(value);
    // Text that is not valid UTF-8 is taken as Windows-1252, so a lone byte E9 becomes é; if that
    // conversion fails, the bytes pass unchanged.
    return ToUtf8(value, "WINDOWS-1252").value_or(std::string(value));
}

}  // namespace

ReadResult ReadAbook(std::string_view bytes) {
    ReadResult result;
    bytes = WithoutBom(bytes);
    std::optional<Contact> contact;
    bool formatSection = false;
    bool sawFormat = false;
    int lineNumber = 0;
    auto finish = [&] {
        if (contact) result.contacts.push_back(*contact);
        contact.reset();
    };
    for (const std::string& raw : SplitOn(bytes, '\n')) {
        // Counted before blank lines and comments are skipped, so that reported numbers match the
        // file.
        ++lineNumber;
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            finish();
            std::string section = Lower(line.substr(1, line.size() - 2));
            formatSection = section == "format";
            sawFormat = sawFormat || formatSection;
            if (!formatSection) {
                // A section ahead of [format] ends the reading; the check after the loop then
                // reports the error.
                if (!sawFormat) break;
                contact = Contact{};
                contact->line = lineNumber;
            }
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string::npos || !sawFormat) {
            result.error = "not an abook addressbook file: this line is not a key=value line";
            result.errorLine = lineNumber;
            return result;
        }
        std::string key = Lower(Trim(line.substr(0, eq)));
        std::string value = utf8(Trim(line.substr(eq + 1)));
        if (formatSection) {
            if (key == "program" && Lower(value) != "abook") {
                result.error = "not an abook addressbook file: written by " + value;
                result.errorLine = lineNumber;
                return result;
            }
            continue;
        }
        if (!contact) continue;
        if (value.empty()) continue;
        if (key == "name") contact->fullName = value;
        if (key == "notes") contact->note = value;
        if (key == "phone") contact->phones.push_back({value, "Home"});
        if (key == "workphone") contact->phones.push_back({value, "Work"});
        if (key == "mobile") contact->phones.push_back({value, "Mobile"});
        if (key == "fax") contact->phones.push_back({value, "Fax"});
    }
    // No header follows the last contact, so it is added here.
    finish();
    if (!sawFormat) {
        result.error = "not an abook addressbook file: no [format] section";
        // Points at the first line, or at 0 when there was no line to count.
        result.errorLine = lineNumber > 0 ? 1 : 0;
    }
    return result;
}

}  // namespace nuvdir
