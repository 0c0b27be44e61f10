/*
 * Turns the bytes of a CSV address book into contacts. ReadCsv first brings the bytes to UTF-8,
 * because header names are compared as text, and then has parseRows drive libcsv, whose callbacks
 * onField and onRow build up rows in one shared Collector. rolesOf gives each column of the first
 * row a role, and the rows after it are read through those roles. Input that fails to parse, or
 * whose header lacks a name or phone column, returns an error and no contacts.
 */
#include "nuvdir/csv_reader.h"

#include <csv.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nuvdir/text_codec.h"
#include "nuvdir/text_util.h"

namespace nuvdir {
namespace {

struct Row {
    std::vector<std::string> fields;
    int line = 0;
};

struct Collector {
    std::vector<Row> rows;
    Row current;
    int line = 1;
    int rowStart = 1;
};

void onField(void* text, std::size_t length, void* data) {
    auto* collector = static_cast<Collector*>(data);
    if (collector->current.fields.empty()) collector->current.line = collector->rowStart;
    collector->current.fields.emplace_back(text ? static_cast<const char*>(text) : "", length);
}

void onRow(int, void* data) {
    auto* collector = static_cast<Collector*>(data);
    if (!collector->current.fields.empty()) collector->rows.push_back(collector->current);
    collector->current = Row{};
    // A row ends within the line now being fed, so the next one is expected on the line after;
    // `line` itself moves on only once csv_parse has returned.
    collector->rowStart = collector->line + 1;
}

// The separator the header row uses most, outside quotes.
unsigned char separatorOf(std::string_view bytes) {
    int commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (char c : bytes) {
        // A doubled quote inside a quoted name flips the flag twice and so leaves it as it was; a
        // line end inside quotes does not stop the count.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n' || c == '\r') break;
        commas += c == ',';
        semicolons += c == ';';
        tabs += c == '\t';
    }
    // `Name;Phone, home;Mobile` counts two semicolons and one comma, which gives the semicolon. On
    // a tie the semicolon beats the tab and the comma beats both, so a header with a single column
    // falls back to the comma.
    if (semicolons > commas && semicolons >= tabs) return ';';
    if (tabs > commas) return '\t';
    return ',';
}

// Feeds the parser one line at a time so that every row knows its line.
std::optional<std::string> parseRows(std::string_view bytes, Collector& collector) {
    csv_parser parser;
    // The strict flags turn a stray quote inside a field, and a quoted field still open at the end
    // of the data, into errors.
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) return "out of memory";
    csv_set_delim(&parser, separatorOf(bytes));
    std::size_t start = 0;
    std::optional<std::string> error;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        std::size_t length = end - start;
        // libcsv keeps its quote state between calls, so a field may go on into the next piece. A
        // short count means it stopped on an error; the break then leaves `line` at the line that
        // failed, which ReadCsv reports.
        if (csv_parse(&parser, bytes.data() + start, length, onField, onRow, &collector) !=
            length) {
            error = csv_strerror(csv_error(&parser));
            break;
        }
        start = end;
        ++collector.line;
    }
    if (!error && csv_fini(&parser, onField, onRow, &collector) != 0)
        error = csv_strerror(csv_error(&parser));
    csv_free(&parser);
    return error;
}

enum class Column {
    kIgnored,
    kName,
    kGiven,
    kAdditional,
    kFamily,
    kOrganisation,
    kNote,
    kInitials,
    kPhone,
    kPhoneType
};

struct ColumnRole {
    Column role = Column::kIgnored;
    std::string type;     // for a phone column named by its type
    int typeColumn = -1;  // for a phone column with a type column beside it
};

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// Expects lower-case text: whatever is not a-z or 0-9 separates words, capitals included. `phone 1
// - type` gives phone, 1 and type.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            word += c;
        } else if (!word.empty()) {
            out.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

std::vector<ColumnRole> rolesOf(const std::vector<std::string>& header) {
    static const std::map<std::string, Column> kNamed = {
        {"name", Column::kName},
        {"full name", Column::kName},
        {"display name", Column::kName},
        {"formatted name", Column::kName},
        {"given name", Column::kGiven},
        {"first name", Column::kGiven},
        {"first", Column::kGiven},
        {"forename", Column::kGiven},
        {"additional name", Column::kAdditional},
        {"middle name", Column::kAdditional},
        {"family name", Column::kFamily},
        {"last name", Column::kFamily},
        {"last", Column::kFamily},
        {"surname", Column::kFamily},
        {"organization", Column::kOrganisation},
        {"organisation", Column::kOrganisation},
        {"organization name", Column::kOrganisation},
        {"organization 1 - name", Column::kOrganisation},
        {"company", Column::kOrganisation},
        {"notes", Column::kNote},
        {"note", Column::kNote},
        {"initials", Column::kInitials},
    };
    std::vector<std::string> names;
    for (const std::string& h : header) names.push_back(Lower(Trim(h)));
    std::vector<ColumnRole> roles(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (auto named = kNamed.find(name); named != kNamed.end()) {
            roles[i].role = named->second;
            continue;
        }
        // "Phone 1 - Value" with "Phone 1 - Type" (or "- Label") beside it.
        constexpr std::string_view kValue = " - value";
        if (name.size() > kValue.size() && name.ends_with(kValue)) {
            std::string base = name.substr(0, name.size() - kValue.size());
            if (!contains(base, "phone")) continue;
            roles[i].role = Column::kPhone;
            for (std::size_t k = 0; k < names.size(); ++k) {
                if (names[k] == base + " - type" || names[k] == base + " - label") {
                    roles[i].typeColumn = static_cast<int>(k);
                    // The type column may stand on either side of its value column. One further
                    // right is marked before the loop comes to it and is skipped there; one
                    // further left has already been passed over because of its word `type` or
                    // `label`.
                    roles[k].role = Column::kPhoneType;
                }
            }
            continue;
        }
        if (roles[i].role == Column::kPhoneType) continue;
        std::vector<std::string> w = words(name);
        bool phoneWord = false;
        for (const std::string& word : w) {
            if (word == "phone" || word == "telephone" || word == "tel" || word == "mobile" ||
                word == "cell" || word == "fax" || word == "pager")
                phoneWord = true;
            // `phone 1 type` sets the flag at its first word and loses it at its last, so a column
            // of types is not read as one of numbers.
            if (word == "type" || word == "label") {
                phoneWord = false;
                break;
            }
        }
        if (phoneWord) {
            roles[i].role = Column::kPhone;
            roles[i].type = PhoneTypeLabel(w);
        }
    }
    return roles;
}

// Google's export keeps several numbers of one type in one field.
std::vector<std::string> numbersIn(const std::string& field) {
    std::vector<std::string> numbers;
    std::string_view rest = field;
    while (true) {
        // `555 1234 ::: 555 9876` gives two numbers, and an empty field gives none. With no
        // separator left, `split` is npos and substr takes the whole rest.
        std::size_t split = rest.find(":::");
        std::string number = Trim(rest.substr(0, split));
        if (!number.empty()) numbers.push_back(number);
        if (split == std::string_view::npos) break;
        rest.remove_prefix(split + 3);
    }
    return numbers;
}

}  // namespace

ReadResult ReadCsv(std::string_view bytes) {
    ReadResult result;
    // `bytes` may come to view this string, so it has to live as long as the function.
    std::string converted;
    // UTF-16 is recognised by its byte-order mark; of the rest, whatever is not valid UTF-8 is
    // taken for Windows-1252. UTF-16 that cannot be converted becomes empty text and ends in the
    // missing-header error below.
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        converted = ToUtf8(bytes, "UTF-16").value_or("");
        bytes = converted;
    } else if (!IsUtf8(WithoutBom(bytes))) {
        converted = ToUtf8(bytes, "WINDOWS-1252").value_or(std::string(bytes));
        bytes = converted;
    }
    // A mark left in place would become part of the first column's name, which would then miss the
    // table of known names.
    bytes = WithoutBom(bytes);

    Collector collector;
    if (std::optional<std::string> error = parseRows(bytes, collector)) {
        result.error = "not a CSV file: " + *error;
        result.errorLine = collector.line;
        return result;
    }
    if (collector.rows.empty()) {
        result.error = "not a CSV file: no header row";
        return result;
    }
    std::vector<ColumnRole> roles = rolesOf(collector.rows.front().fields);
    bool named = false, phoned = false;
    for (const ColumnRole& role : roles) {
        named = named || role.role == Column::kName || role.role == Column::kGiven ||
                role.role == Column::kFamily || role.role == Column::kOrganisation;
        phoned = phoned || role.role == Column::kPhone;
    }
    if (!named || !phoned) {
        result.error = "not an address-book CSV file: the header row names no " +
                       std::string(!named ? "name" : "phone") + " column";
        result.errorLine = 1;
        return result;
    }
    for (std::size_t r = 1; r < collector.rows.size(); ++r) {
        const Row& row = collector.rows[r];
        Contact contact;
        contact.line = row.line;
        // A row shorter than the header reads as empty in its missing columns; fields beyond the
        // header are not looked at, since the loop runs over the roles.
        auto field = [&](std::size_t i) {
            return i < row.fields.size() ? Trim(row.fields[i]) : "";
        };
        for (std::size_t i = 0; i < roles.size(); ++i) {
            std::string value = field(i);
            switch (roles[i].role) {
                case Column::kName:
                    contact.fullName = value;
                    break;
                case Column::kGiven:
                    contact.givenName = value;
                    break;
                case Column::kAdditional:
                    contact.additionalNames = value;
                    break;
                case Column::kFamily:
                    contact.familyName = value;
                    break;
                case Column::kOrganisation:
                    contact.organisation = value;
                    break;
                case Column::kNote:
                    contact.note = value;
                    break;
                case Column::kInitials:
                    // Outlook writes the column for everyone, mostly empty.
                    contact.initials = value;
                    contact.initialsGiven = !value.empty();
                    break;
                case Column::kPhone: {
                    std::string type = roles[i].type;
                    if (roles[i].typeColumn >= 0) {
                        std::string typeText = field(static_cast<std::size_t>(roles[i].typeColumn));
                        // Google writes "* Mobile" for the primary number.
                        std::vector<std::string> typeWords = words(Lower(typeText));
                        type = PhoneTypeLabel(typeWords);
                        // When PhoneTypeLabel returns nothing for the words, the label is kept as
                        // the file writes it, unless it holds an asterisk.
                        if (type.empty() && !typeWords.empty() &&
                            typeText.find_first_of("*") == std::string::npos)
                            type = Trim(typeText);
                    }
                    for (const std::string& number : numbersIn(value))
                        contact.phones.push_back({number, type});
                    break;
                }
                default:
                    break;
            }
        }
        // A row without a phone number still yields a contact, with an empty list of phones.
        result.contacts.push_back(contact);
    }
    return result;
}

}  // namespace nuvdir
