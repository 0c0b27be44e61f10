/*
 * Reads the directory file, loads it into a table, sorts that in memory and then prints or saves
 * it. The file is written only by the last step.
 */
#include "nuvdir/sort_command.h"

#include <optional>
#include <ostream>

#include "entries/directory_table.h"
#include "entries/entry_sort.h"
#include "nuvdir/host_directory_file.h"
#include "nuvdir/text_codec.h"

namespace nuvdir {

int RunSort(const std::string& path, bool dryRun, std::ostream& out, std::ostream& err) {
    std::string error;
    std::optional<std::string> bytes = ReadHostFile(path, error);
    if (!bytes) {
        err << "nuvdir: " << path << ": " << error << "; nothing sorted\n";
        return 2;
    }
    nuv::DirectoryTable table(nuv::kNonResidentSlots);
    // Checked on the raw bytes before the load, since the save replaces the file with what the
    // table holds.
    std::string loss = LossOnLoad(*bytes, table.capacity());
    if (!loss.empty()) {
        err << "nuvdir: " << path << ": " << loss
            << ": writing it would lose text (see nuvdir check); nothing sorted\n";
        return 2;
    }
    LoadDirectoryBytes(*bytes, table);
    nuv::SortEntries(table);
    if (dryRun) {
        // The entry slots end at LastSlot - 3; blank ones are not listed.
        for (int s = nuv::kFirstEntrySlot; s <= table.LastSlot - 3; ++s)
            if (!nuv::IsBlank(table.slot(s))) out << Cp437ToUtf8(table.slot(s)) << "\n";
        return 0;
    }
    // The optional holds an error message, so a value here means failure.
    if (std::optional<std::string> failed = SaveDirectoryFile(path, table)) {
        err << "nuvdir: " << path << ": " << *failed << "; nothing sorted\n";
        return 2;
    }
    err << "nuvdir: " << table.entryCount() << " entries sorted in " << path << "\n";
    return 0;
}

}  // namespace nuvdir
