/*
 * Edits free text through the shared field editor and decides afterwards whether the field is
 * entered again. EditCode works on a padded copy and repeats until a form key ends the edit, while
 * EditModemInit edits the setting itself and repeats until the text is acceptable. Both leave the
 * last key in setup.lastKey.
 */
#include "setup/text_fields.h"

#include "console/text.h"
#include "setup/beep_tone.h"
#include "setup/field_table.h"
#include "setup/field_text.h"

namespace nuv {

namespace {
constexpr int kDigitsOnlyOff = 0;
constexpr int kUpperCaseOff = 0;
constexpr int kUpperCase = 1;
constexpr std::size_t kCodeCells = 6;
constexpr std::size_t kModemInitCells = 25;
}  // namespace

void EditCode(Setup& setup, std::string& code, int row, int column) {
    std::string text = PadRight(code, kCodeCells);
    int length = 0;
    do {
        setup.editor.EditField(text, length, setup.lastKey, kDigitsOnlyOff, kUpperCaseOff,
                               setup.normalAttribute, setup.activeAttribute, row, column);
        setup.screen.PrintAt(text, row, column, setup.normalAttribute);
    } while (!IsFormKey(setup.lastKey));
    // The caller's code changes only here, so a field of blanks is stored as an empty text.
    code = std::string(TrimBlanksAndNuls(text));
}

void EditModemInit(Setup& setup, bool resume) {
    const FormField& f = FieldAt(field::kInitialize);
    std::string& text = setup.settings.ModemInit;
    int length = 0;
    for (;;) {
        // A resumed text skips the padding in the first round only, and an empty one is padded
        // even then.
        if (!resume || text.empty()) text = PadRight(text, kModemInitCells);
        resume = false;
        setup.editor.EditField(text, length, setup.lastKey, kDigitsOnlyOff, kUpperCase,
                               setup.normalAttribute, setup.activeAttribute, f.row, f.column);
        setup.screen.PrintAt(text, f.row, f.column, setup.normalAttribute);
        if (IsBlankText(text)) return;
        std::string trimmed(TrimBlanksAndNuls(text));
        // Leading blanks do not matter, as the trimmed text is tested: "  ATZ" is accepted.
        if (trimmed.starts_with("AT")) return;
        // "AT " in front of a longer text would push its end out of the
        // field: the text stays as typed for the user to shorten.
        if (trimmed.size() <= kLongestTextForAtPrefix) text = "AT " + trimmed;
        // Reached for a corrected text too: "Z" becomes "AT Z" and is shown for another edit
        // before it can be accepted.
        BeepTone(setup.machine());
    }
}

}  // namespace nuv
