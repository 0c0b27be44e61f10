/*
 * Imports in two phases: every input is read, decoded and parsed into memory first, and only then
 * is the directory file looked at. Its present entries are loaded into a table unless they are to
 * be replaced, each contact's entries are appended to that table, and the table is finally printed
 * or saved as a whole. So a failure at any reading step returns before the file is written.
 * Per-entry reports and totals go to `err`; `out` carries only the entries of a dry run.
 */
#include "nuvdir/import_command.h"

#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>

#include "entries/directory_table.h"
#include "entries/entry_format.h"
#include "entries/long_distance.h"
#include "nuvdir/abook_reader.h"
#include "nuvdir/contact_entries.h"
#include "nuvdir/csv_reader.h"
#include "nuvdir/host_directory_file.h"
#include "nuvdir/text_codec.h"
#include "nuvdir/text_util.h"
#include "nuvdir/vcard_reader.h"

namespace nuvdir {
namespace {

struct Input {
    std::string name;
    ReadResult read;
};

// The name's ending decides before the content does, so "list.csv" is read as CSV even if it
// starts with BEGIN:VCARD. Standard input, named "-", has no ending and is judged by its first
// bytes. CSV is the fallback and kGuess is never returned.
InputFormat guessFormat(const std::string& name, std::string_view bytes) {
    std::string lower = Lower(name);
    if (lower.ends_with(".vcf") || lower.ends_with(".vcard")) return InputFormat::kVcard;
    if (lower.ends_with(".csv")) return InputFormat::kCsv;
    if (lower.ends_with("addressbook")) return InputFormat::kAbook;
    // The byte-order mark must go before Trim, which strips only ASCII blanks and line ends; left
    // in place it would hide the marker from starts_with.
    std::string start = Upper(Trim(WithoutBom(bytes.substr(0, 512))));
    if (start.starts_with("BEGIN:VCARD")) return InputFormat::kVcard;
    if (start.starts_with("# ABOOK") || start.starts_with("[FORMAT]")) return InputFormat::kAbook;
    return InputFormat::kCsv;
}

std::optional<std::string> readInput(const std::string& name, std::string& error) {
    if (name == "-") {
        std::string bytes(std::istreambuf_iterator<char>(std::cin), {});
        if (std::cin.bad()) error = "cannot read standard input";
        // Empty standard input is a valid empty text; nullopt is kept for a read error.
        return std::cin.bad() ? std::nullopt : std::optional<std::string>(bytes);
    }
    return ReadHostFile(name, error);
}

// Errors that concern a whole file have no positive line number and show the name alone:
// "a.vcf:12" against "a.vcf".
std::string where(const std::string& file, int line) {
    return line > 0 ? file + ":" + std::to_string(line) : file;
}

}  // namespace

int RunImport(const ImportOptions& options, std::ostream& out, std::ostream& err) {
    std::vector<Input> inputs;
    for (const std::string& name : options.inputs) {
        std::string error;
        std::optional<std::string> bytes = readInput(name, error);
        if (!bytes) {
            err << "nuvdir: " << name << ": " << error << "; nothing imported\n";
            return 2;
        }
        InputFormat format =
            options.format == InputFormat::kGuess ? guessFormat(name, *bytes) : options.format;
        Input input{name, {}};
        switch (format) {
            case InputFormat::kVcard:
                input.read = ReadVcards(*bytes);
                break;
            case InputFormat::kCsv:
                input.read = ReadCsv(*bytes);
                break;
            // Only kAbook gets here, since kGuess was resolved above.
            default:
                input.read = ReadAbook(*bytes);
                break;
        }
        if (!input.read.error.empty()) {
            err << "nuvdir: " << where(name, input.read.errorLine) << ": " << input.read.error
                << "; nothing imported\n";
            return 2;
        }
        inputs.push_back(std::move(input));
    }

    nuv::DirectoryTable table(nuv::kNonResidentSlots);
    std::string error;
    if (!options.replace) {
        std::optional<std::string> existing;
        std::error_code ec;
        // A directory file that does not exist yet is no error: the table stays empty and the save
        // creates the file.
        if (std::filesystem::exists(options.into, ec)) {
            existing = ReadHostFile(options.into, error);
            if (!existing) {
                err << "nuvdir: " << options.into << ": " << error << "; nothing imported\n";
                return 2;
            }
            // Saving rewrites the whole file from the table, so text that the load would drop
            // would be gone afterwards. This must be asked before LoadDirectoryBytes, while the
            // raw bytes can still be compared with the capacity.
            std::string loss = LossOnLoad(*existing, table.capacity());
            if (!loss.empty()) {
                err << "nuvdir: " << options.into << ": " << loss
                    << ": writing it would lose text (see nuvdir check); nothing imported\n";
                return 2;
            }
            LoadDirectoryBytes(*existing, table);
        }
    }
    int before = table.entryCount();

    int added = 0, refused = 0, leftOut = 0, withoutNumber = 0;
    for (const Input& input : inputs) {
        for (const Contact& contact : input.read.contacts) {
            // Counted for the summary only; a contact without a number does not affect the exit
            // status.
            if (contact.phones.empty()) ++withoutNumber;
            ContactEntries entries = EntriesOf(contact, options.international);
            for (const RefusedNumber& r : entries.refused) {
                ++refused;
                err << "nuvdir: " << where(input.name, contact.line) << ": " << r.name << ": \""
                    << r.number << "\" not imported: " << r.reason << "\n";
            }
            for (const ImportedEntry& entry : entries.entries) {
                if (!table.insertEntry(table.LastSlot - 2)) {
                    // Goes on through the remaining entries instead of stopping, so that the total
                    // left out is complete.
                    ++leftOut;
                    continue;
                }
                // LastSlot is read again after the insertion. LastSlot - 3 is the last slot that
                // the listing below treats as an entry, so new entries follow the existing ones in
                // input order.
                table.setSlot(table.LastSlot - 3, entry.entry);
                ++added;
                std::vector<std::string> changes = entry.changes;
                // The number is taken from the finished entry, not from the contact, because the
                // entry is what the dialer reads. A differing result only adds a warning; the
                // stored entry stays as it is.
                std::string number = nuv::NumberOfEntry(entry.entry);
                std::string dialed = nuv::ApplyLongDistanceRule(number, options.ldistCode);
                if (dialed != number) {
                    changes.push_back("the long-distance code \"" + options.ldistCode +
                                      "\" of NUV.CNF makes the dialer dial " + dialed);
                }
                // Entries taken over unchanged are not reported.
                if (changes.empty()) continue;
                err << "nuvdir: " << where(input.name, contact.line) << ": " << entry.name << " ("
                    << entry.number << "): ";
                for (std::size_t i = 0; i < changes.size(); ++i)
                    err << (i ? ", " : "") << changes[i];
                err << "\n";
            }
        }
    }
    if (withoutNumber > 0)
        err << "nuvdir: " << withoutNumber << " contact" << (withoutNumber == 1 ? "" : "s")
            << " without a telephone number skipped\n";
    if (leftOut > 0)
        err << "nuvdir: " << leftOut << " entr" << (leftOut == 1 ? "y" : "ies")
            << " left out: a directory holds at most " << table.capacity() << " entries\n";

    if (options.dryRun) {
        for (int s = nuv::kFirstEntrySlot; s <= table.LastSlot - 3; ++s) {
            if (nuv::IsBlank(table.slot(s))) continue;
            out << Cp437ToUtf8(table.slot(s)) << "\n";
        }
        err << "nuvdir: dry run: " << options.into << " not changed; it would hold "
            << table.entryCount() << " entr" << (table.entryCount() == 1 ? "y" : "ies") << " ("
            << added << " imported)\n";
    } else if (added == 0 && !options.replace) {
        // The file is not even rewritten here. With --replace the save still runs when nothing was
        // added, which leaves a directory without entries.
        err << "nuvdir: nothing imported; " << options.into << " not changed\n";
    } else if (std::optional<std::string> failed = SaveDirectoryFile(options.into, table)) {
        err << "nuvdir: " << options.into << ": " << *failed << "; nothing changed\n";
        return 2;
    } else {
        err << "nuvdir: " << added << " entr" << (added == 1 ? "y" : "ies") << " imported into "
            << options.into << " (" << (options.replace ? 0 : before) << " before, "
            << table.entryCount() << " now)\n";
    }
    // A dry run ends here too, so its status tells whether the real import would refuse or leave
    // out numbers.
    return refused > 0 || leftOut > 0 ? 1 : 0;
}

}  // namespace nuvdir
