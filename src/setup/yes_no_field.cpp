/*
 * Edits a flag shown in a single cell: Space changes the caller's flag at once and reprints it, so
 * a form key, Esc included, ends the edit with the toggled value kept.
 */
#include "setup/yes_no_field.h"

#include <string>

#include "config/settings.h"
#include "setup/field_table.h"

namespace nuv {

char YesNoText(int16_t flag) {
    // Other nonzero values count as no: a flag of 1 shows "N".
    return flag == -1 ? 'Y' : 'N';
}

void EditYesNo(Setup& setup, int16_t& flag, int row, int column) {
    Screen& screen = setup.screen;
    screen.PaintBox(row, column, row, column, setup.activeAttribute, -1);
    KeyCode k;
    do {
        k = GetKey(setup.machine());
        if (k == key_code::kSpace) {
            flag = Toggled(flag);
            screen.PrintAt(std::string(1, YesNoText(flag)), row, column, setup.activeAttribute);
        }
    } while (!IsFormKey(k));
    screen.PaintBox(row, column, row, column, setup.normalAttribute, -1);
    setup.lastKey = k;
}

}  // namespace nuv
