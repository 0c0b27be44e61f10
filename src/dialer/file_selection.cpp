/*
 * Lets the user choose a directory file and loads it, either from a name typed on the bar or, when
 * the field is left blank, from a list of the *.DIR files in the program directory.
 * ChooseDirectoryFile runs the prompt loop and ChooseFromList the picker; both hand the name to
 * LoadChosenFile, which replaces the table's contents. CountFiles and ReadFileNames use the same
 * filter, so the first pass gives the size of the list that the second one fills.
 */
#include "dialer/file_selection.h"

#include <vector>

#include "console/edit_field.h"
#include "console/keyboard.h"
#include "console/text.h"
#include "dialer/dialer.h"
#include "dialer/status_line.h"
#include "dialer/window.h"
#include "dialer/window_layout.h"
#include "directory/directory_file.h"
#include "entries/directory_table.h"

namespace nuv {
namespace {

constexpr int kNameColumn = 33;
constexpr int kKeyWordColumn = 65;  // over "Dial" of the browse key line
constexpr int kListTopRow = 22;
constexpr int kListLeftColumn = 10;
constexpr int kListRows = 2;
constexpr int kListColumns = 5;
constexpr int kListGap = 2;

std::string PaddedName(std::string_view name) {
    std::string padded(name);
    // Filling up to 12 characters lets a short name wipe out what stood in the field before; a
    // longer name is not cut.
    if (padded.size() < kFileNameWidth) padded.resize(kFileNameWidth, ' ');
    return padded;
}

bool IsCountedFile(const FindResult& found) {
    // A search with kAnyFile can also return subdirectories, so one called OLD.DIR has to be
    // rejected here.
    return (found.attributes & attr::kDirectory) == 0;
}

// Makes `name` (a bare name from the program directory) the loaded directory,
// after offering to save the one that is still loaded.
void LoadChosenFile(Dialer& dialer, const std::string& name) {
    DirectoryTable& table = dialer.table;
    dialer.screen.PrintAt(PaddedName(LowerCopy(name)), kBarRow, kNameColumn,
                          Attribute(dialer.settings.ColorBar));
    // Must come before the path changes and the table is cleared, while the old entries are still
    // there to be saved.
    AskSave(dialer);
    ShowMode(dialer, "Load");
    table.DirFile = name;
    table.DirPath = dialer.startup.ProgramDir + name;
    table.clear();
    // Recovery goes before loading so that LoadDirectory reads the recovered file. A typed name
    // has been through this already, but a name from the list gets it only here.
    RecoverInterruptedSave(dialer.dos, table.DirPath);
    LoadDirectory(dialer.dos, table);
    ShowDirName(dialer);
    table.CurrentEntry = kFirstEntrySlot;
    // The entries now come straight from the file, so there is nothing to save; edits set this to
    // -1.
    table.DirectoryChanged = 0;
}

// The *.DIR files of the program directory in five columns of two on rows 22
// and 23. Returns whether one was chosen and loaded; false after Esc or when
// there is none to show.
bool ChooseFromList(Dialer& dialer) {
    const Settings& settings = dialer.settings;
    std::string pattern = dialer.startup.ProgramDir + "*.DIR";
    int count = CountFiles(dialer.dos, pattern);
    if (count == 0) return false;
    dialer.screen.PrintAt("Load", kKeyLineRow, kKeyWordColumn, Attribute(settings.ColorGeneral));

    // One element more than the count, because element 0 carries the pattern: three files need
    // four elements, with the names in 1 to 3.
    std::vector<std::string> list(static_cast<std::size_t>(count) + 1,
                                  std::string(kFileNameWidth, ' '));
    list[0] = pattern;
    // A file may have gone since it was counted; only the names read are offered.
    count = ReadFileNames(dialer.dos, list);
    if (count == 0) return false;
    for (int i = 1; i <= count; ++i) list[i] = LowerCopy(list[i]);

    dialer.screen.PrintAt("Dir :" + std::string(69, ' '), kListTopRow, 4,
                          Attribute(settings.ColorHighlight));
    dialer.screen.PrintAt(std::string(74, ' '), kListTopRow + 1, 4,
                          Attribute(settings.ColorGeneral));
    // The span leaves out the pattern, so names[0] is list[1]. The variable selected goes in
    // holding the number of names and is used afterwards as an index into list, counted from 1.
    std::span<const std::string> names(list.data() + 1, static_cast<std::size_t>(count));
    int selected = count;
    KeyCode exitKey = 0;
    for (;;) {
        dialer.picker.PickList(names, 1, selected, exitKey, Attribute(settings.ColorGeneral),
                               Attribute(settings.ColorBar), kListRows, kListColumns, kListGap,
                               kListTopRow, kListLeftColumn);
        if (exitKey == key_code::kEnter || exitKey == key_code::kEsc) break;
        // Keys other than Enter and Esc do not end the choice; the picker is entered again and
        // told to continue.
        exitKey = ListPicker::kContinue;
    }
    dialer.screen.PaintBox(kListTopRow, 4, kListTopRow + 1, 78, Attribute(settings.ColorGeneral),
                           -1);
    if (exitKey == key_code::kEsc) return false;
    // List names are padded to 12 characters, and the blanks must go before the name becomes part
    // of a path.
    LoadChosenFile(dialer, std::string(TrimBlanksAndNuls(list[selected])));
    return true;
}

}  // namespace

int CountFiles(DosServices& dos, const std::string& pattern) {
    FindResult found;
    int count = 0;
    for (bool more = dos.findFirst(pattern, attr::kAnyFile, found); more;
         more = dos.findNext(found)) {
        if (IsCountedFile(found)) ++count;
    }
    return count;
}

int ReadFileNames(DosServices& dos, std::span<std::string> list) {
    if (list.empty()) return 0;
    FindResult found;
    int written = 0;
    // Stops one short of the list's size because element 0 is taken, so files that appear after
    // the count cannot be written past the end.
    for (bool more = dos.findFirst(list[0], attr::kAnyFile, found);
         more && written + 1 < static_cast<int>(list.size()); more = dos.findNext(found)) {
        if (!IsCountedFile(found)) continue;
        ++written;
        std::string& element = list[written];
        element.assign(kFileNameWidth, ' ');
        // Replaces as many characters as it inserts, so the element stays 12 wide: "WORK.DIR"
        // keeps four trailing blanks.
        element.replace(0, std::min<std::size_t>(found.name.size(), kFileNameWidth),
                        found.name.substr(0, kFileNameWidth));
    }
    return written;
}

void ChooseDirectoryFile(Dialer& dialer) {
    const Settings& settings = dialer.settings;
    const int editColor = Attribute(settings.ColorEdit);
    ShowMode(dialer, "Dir ");
    PromptFrame(dialer);
    dialer.screen.PaintBox(kKeyLineRow, 1, kKeyLineRow, 53, Attribute(settings.ColorGeneral), -1);

    std::string prompt = "Load Directory File   ";
    prompt += cp437::kMiddleDot;
    prompt += std::string(kFileNameWidth, ' ');
    prompt += cp437::kMiddleDot;
    std::string notFound = "File Not Found  ";
    notFound += cp437::kSolidSquare;
    notFound += "  Press Any Key";

    // Declared outside the loop, so a name that was not found is still in the field for
    // correction.
    std::string name(kFileNameWidth, ' ');
    for (;;) {
        PromptLine(dialer, prompt);
        dialer.screen.PrintAt("List", kKeyLineRow, kKeyWordColumn,
                              Attribute(settings.ColorGeneral));
        int textLength = 0;
        int cursorColumn = kNameColumn;
        KeyCode exitKey = 0;
        EditField(dialer.screen, name, textLength, exitKey, 0, 0, editColor, editColor, kBarRow,
                  kNameColumn, cursorColumn);
        if (exitKey == key_code::kEsc) break;
        if (exitKey != key_code::kEnter) continue;

        if (IsBlank(name)) {
            if (ChooseFromList(dialer)) break;
            continue;
        }
        std::string chosen(TrimBlanksAndNuls(name));
        // The extension is added only when there is no dot at all: "work" becomes "work.DIR",
        // while "work.txt" stays as typed.
        if (chosen.find('.') == std::string::npos) chosen += ".DIR";
        // Done before the existence check, so that a file brought back by the recovery is found.
        RecoverInterruptedSave(dialer.dos, dialer.startup.ProgramDir + chosen);
        if (FileExists(dialer.dos, dialer.startup.ProgramDir + chosen)) {
            LoadChosenFile(dialer, chosen);
            break;
        }
        PromptLine(dialer, notFound);
        GetKey(dialer.screen.machine());
    }
    BackToView(dialer);
}

}  // namespace nuv
