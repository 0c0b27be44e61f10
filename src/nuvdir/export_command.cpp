/*
 * Writes the entries of a directory file out as contacts in UTF-8. RunExport loads the bytes into
 * a table and takes its slots in order: contactOf splits an entry into the parts of a contact, and
 * writeVcard or writeCsvRow prints them. Text leaves code page 437 once, in contactOf, so the
 * writers only have to escape, quote and fold. What the load dropped is told on `err` after the
 * entries and does not change the result 0.
 */
#include "nuvdir/export_command.h"

#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "entries/directory_table.h"
#include "entries/entry_format.h"
#include "nuvdir/host_directory_file.h"
#include "nuvdir/text_codec.h"

namespace nuvdir {
namespace {

// The comment's leading phone type, as the import writes it, and the vCard
// TYPE values that stand for it; longest first.
struct TypeLabel {
    std::string_view label;
    std::string_view vcardTypes;
};
constexpr TypeLabel kTypeLabels[] = {
    {"Home mobile", "home,cell"},
    {"Work mobile", "work,cell"},
    {"Home pager", "home,pager"},
    {"Work pager", "work,pager"},
    {"Home fax", "home,fax"},
    {"Work fax", "work,fax"},
    {"Mobile", "cell"},
    {"Pager", "pager"},
    {"Home", "home"},
    {"Work", "work"},
    {"Fax", "fax"},
};

// A contact made of an entry, in UTF-8.
struct ExportedContact {
    std::string initials;
    std::string name;  // as the entry writes it
    std::string family;
    std::string given;
    std::string typeLabel;
    std::string vcardTypes;
    std::string rest;  // the comment after its type
    std::string number;
};

ExportedContact contactOf(std::string_view entry) {
    nuv::EntryFields fields = nuv::ParseEntry(entry);
    ExportedContact c;
    c.initials = Cp437ToUtf8(fields.initials);
    c.name = Cp437ToUtf8(fields.name);
    c.number = Cp437ToUtf8(fields.number);
    std::size_t comma = c.name.find(", ");
    // `Smith, John` gives family Smith and given John, split at the first comma and blank. Without
    // one both stay empty and only `name` is used.
    if (comma != std::string::npos) {
        c.family = c.name.substr(0, comma);
        c.given = c.name.substr(comma + 2);
    }
    std::string comment = Cp437ToUtf8(fields.comment);
    c.rest = comment;
    for (const TypeLabel& t : kTypeLabels) {
        // The label must be the whole comment or be followed by a comma and a blank, so
        // `Homestead` is not taken for Home. `Work fax, Acme` leaves `Acme`: eight characters of
        // label and two of separator go.
        if (comment == t.label || comment.starts_with(std::string(t.label) + ", ")) {
            c.typeLabel = t.label;
            c.vcardTypes = t.vcardTypes;
            c.rest = comment.size() > t.label.size() ? comment.substr(t.label.size() + 2) : "";
            break;
        }
    }
    return c;
}

std::string vcardText(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == ',' || c == ';') out += '\\';
        out += c;
    }
    return out;
}

// A content line folded after 75 octets, never inside a UTF-8 character.
void writeLine(std::ostream& out, const std::string& line) {
    std::size_t start = 0;
    std::size_t width = 75;
    while (line.size() - start > width) {
        std::size_t cut = start + width;
        while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        // The cut has moved back until `line[cut]` begins a character. Valid UTF-8 has at most
        // three continuation bytes in a row, so each piece holds something and the loop ends.
        out << line.substr(start, cut - start) << "\r\n ";
        start = cut;
        // The blank that begins a continuation line counts toward its 75 octets: 200 ASCII bytes
        // go out in pieces of 75, 74 and 51.
        width = 74;
    }
    out << line.substr(start) << "\r\n";
}

void writeVcard(std::ostream& out, const ExportedContact& c) {
    writeLine(out, "BEGIN:VCARD");
    writeLine(out, "VERSION:4.0");
    // `Smith, John` becomes `FN:John Smith` and `N:Smith;John;;;`; a name without a family part is
    // written as it stands, with no N line.
    std::string formatted = c.family.empty() ? c.name : c.given + " " + c.family;
    writeLine(out, "FN:" + vcardText(formatted));
    if (!c.family.empty())
        writeLine(out, "N:" + vcardText(c.family) + ";" + vcardText(c.given) + ";;;");
    writeLine(out, "X-NUV-INITIALS:" + vcardText(c.initials));
    if (!c.number.empty()) {
        // A single type goes out bare, as TYPE=cell; a list such as home,cell is put in quotes
        // below, so that it is one parameter value.
        std::string types = c.vcardTypes.empty() ? "" : ";TYPE=" + std::string(c.vcardTypes);
        writeLine(
            out, "TEL;VALUE=text" +
                     (c.vcardTypes.find(',') != std::string::npos ? ";TYPE=\"" + c.vcardTypes + "\""
                                                                  : types) +
                     ":" + vcardText(c.number));
    }
    if (!c.rest.empty()) writeLine(out, "NOTE:" + vcardText(c.rest));
    writeLine(out, "END:VCARD");
}

std::string csvField(const std::string& text) {
    // A semicolon is quoted too, though rows are joined by commas, so a program that splits at
    // semicolons keeps the field whole. `5" pipe` becomes `"5"" pipe"`.
    if (text.find_first_of(",\"\r\n;") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

void writeCsvRow(std::ostream& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) out << (i ? "," : "") << csvField(fields[i]);
    out << "\r\n";
}

}  // namespace

int RunExport(const std::string& path, OutputFormat format, std::ostream& out, std::ostream& err) {
    std::string error;
    std::optional<std::string> bytes = ReadHostFile(path, error);
    if (!bytes) {
        err << "nuvdir: " << path << ": " << error << "\n";
        return 2;
    }
    nuv::DirectoryTable table(nuv::kNonResidentSlots);
    LoadDirectoryBytes(*bytes, table);
    // ReadCsv recognises these column names, the last two as a pair of type and value, so renaming
    // one here would break importing the result.
    if (format == OutputFormat::kCsv)
        writeCsvRow(out, {"Initials", "Name", "Given Name", "Family Name", "Notes",
                          "Phone 1 - Type", "Phone 1 - Value"});
    for (int s = nuv::kFirstEntrySlot; s <= table.LastSlot - 3; ++s) {
        if (nuv::IsBlank(table.slot(s))) continue;
        ExportedContact c = contactOf(table.slot(s));
        if (format == OutputFormat::kVcard) {
            writeVcard(out, c);
        } else {
            writeCsvRow(out,
                        {c.initials, c.name, c.given, c.family, c.rest, c.typeLabel, c.number});
        }
    }
    std::string loss = LossOnLoad(*bytes, table.capacity());
    if (!loss.empty())
        err << "nuvdir: " << path << ": " << loss << ": exported as the programs load it\n";
    return 0;
}

}  // namespace nuvdir
