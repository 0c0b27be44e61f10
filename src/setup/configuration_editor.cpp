/*
 * Runs the setup form as a loop over numbered fields that all work on the one record in Setup.
 * StartSetup fills that record and keeps the cursor and the covered rows, RunForm lets one field
 * editor at a time run and travels by the key it left in lastKey, and SaveAndLeave stores the
 * record and undoes the display changes. The three must run in that order, because the last one
 * uses the path, cursor and rows the first one kept.
 */
#include "setup/configuration_editor.h"

#include <string>

#include "config/config_file.h"
#include "setup/beep_tone.h"
#include "setup/field_table.h"
#include "setup/form.h"
#include "setup/hot_key.h"
#include "setup/list_fields.h"
#include "setup/number_field.h"
#include "setup/text_fields.h"
#include "setup/yes_no_field.h"

namespace nuv {

namespace {

constexpr int kCursorHidden = 0x20;
constexpr int kHighestStartLine = 13;
constexpr int kMinimumToneFreq = 50;
constexpr int kMessageRow = 25;
constexpr int kReadableMessageAttribute = 0x70;

// Only ModemInit is told about resumed; the other editors start afresh each time.
void RunField(Setup& setup, int number, bool resumed) {
    const FormField& f = FieldAt(number);
    Settings& s = setup.settings;
    switch (f.kind) {
        case FieldKind::Number:
            EditNumber(setup, NumberSetting(s, number), f.row, f.column, f.cells);
            break;
        case FieldKind::YesNo:
            EditYesNo(setup, number == field::kSysTime ? s.SysTime : s.LogCall, f.row, f.column);
            break;
        case FieldKind::List:
            EditListField(setup, number);
            break;
        case FieldKind::Code:
            EditCode(setup, number == field::kAccessCode ? s.AccessCode : s.LDistCode, f.row,
                     f.column);
            break;
        case FieldKind::ModemInit:
            EditModemInit(setup, resumed);
            break;
    }
}

// The active field attribute, unless it would hide the text (the same
// colour in front and behind, as in a file of zero bytes): black on grey.
int MessageAttribute(const Setup& setup) {
    int attribute = setup.activeAttribute;
    // Compares the four foreground bits with the three background bits, leaving out the top bit:
    // 0x77 gives 7 and 7 and is replaced, 0x1F gives 15 and 1 and is kept.
    if ((attribute & 0x0F) == ((attribute >> 4) & 0x07)) return kReadableMessageAttribute;
    return attribute;
}

void ShowNotSaved(Setup& setup) {
    BeepTone(setup.machine());
    std::string line(kFormWidth, ' ');
    // The message has 41 characters, so in 80 columns it starts at index 19, which is column 20.
    std::size_t at = (line.size() - kNotSavedMessage.size()) / 2;
    line.replace(at, kNotSavedMessage.size(), kNotSavedMessage);
    setup.screen.PrintAt(line, kMessageRow, 1, MessageAttribute(setup));
    GetKey(setup.machine());
}

}  // namespace

void StartSetup(Setup& setup) {
    Screen& screen = setup.screen;
    setup.displayType = screen.DetectDisplay();
    VideoModeState video = screen.VideoModeInfo();
    CursorShape formCursor = video.mode < 4 ? CursorShape{6, 7} : CursorShape{12, 13};
    setup.keptCursorShape = screen.GetCursorShape();
    // A start of 0x20, the hidden bit alone, is above 13 too and becomes 0, so the cursor put back
    // on leaving is visible.
    if (setup.keptCursorShape.start > kHighestStartLine) setup.keptCursorShape.start = 0;

    setup.configPath = ProgramDirectory(setup.dos) + kConfigFileName;
    ConfigLoadOptions options;
    options.dialer = false;
    if (!LoadConfig(setup.dos, setup.configPath, options, setup.settings)) {
        // The defaults depend on the display type, which is why it is detected before the load.
        setup.settings = MakeUpDefaults(setup.displayType);
    }

    setup.keptCursorRow = screen.CursorRow();
    setup.keptCursorColumn = screen.CursorColumn();
    // Must come before DrawForm, or the form itself would be kept as the rows to restore.
    screen.SaveBox(kFormTop, 1, kFormBottom, kFormWidth, setup.savedRows, -1);

    screen.SetCursorShape(formCursor.start | kCursorHidden, formCursor.end);
    // DrawForm prints the field values in normalAttribute, so both attributes are set before it.
    setup.normalAttribute = Attribute(setup.settings.ColorHighlight);
    setup.activeAttribute = Attribute(setup.settings.ColorEdit);
    DrawForm(setup);
}

void RunForm(Setup& setup) {
    int number = 1;
    bool resumed = false;
    for (;;) {
        RunField(setup, number, resumed);
        resumed = false;
        // Below 50 the field simply runs again and the key is ignored, Esc included; 50 is
        // accepted.
        if (number == field::kToneFreq && setup.settings.ToneFreq < kMinimumToneFreq) continue;
        switch (setup.lastKey) {
            case key_code::kEnter:
            case key_code::kDown:
                number = NextField(number);
                break;
            case key_code::kUp:
                number = PreviousField(number);
                break;
            case key_code::kF2:
                CaptureHotKey(setup);
                number = 1;
                break;
            case key_code::kEsc:
                return;
            // Any other key reopens the same field with resumed set.
            default:
                resumed = true;
                break;
        }
    }
}

void SaveAndLeave(Setup& setup) {
    // Esc is the only way out of the form and leads here, so edits are stored without a question.
    // The failure message comes before RestoreBox, which then wipes it from row 25.
    if (!StoreConfig(setup.dos, setup.configPath, setup.settings)) ShowNotSaved(setup);
    Screen& screen = setup.screen;
    screen.LocateCursor(setup.keptCursorRow, setup.keptCursorColumn);
    screen.SetCursorShape(setup.keptCursorShape.start, setup.keptCursorShape.end);
    screen.RestoreBox(kFormTop, 1, kFormBottom, kFormWidth, setup.savedRows, -1);
}

void RunConfigurationEditor(Setup& setup) {
    StartSetup(setup);
    RunForm(setup);
    SaveAndLeave(setup);
}

}  // namespace nuv
