/*
 * Shows and edits 16-bit number settings as decimal text in a fixed number of cells. NumberSetting
 * picks the setting and returns a reference, which EditNumber can change in place. EditNumber pads
 * the value's text, hands it to the shared field editor, and reads the result back with
 * ReadNumber.
 */
#include "setup/number_field.h"

#include "setup/field_table.h"
#include "setup/field_text.h"

namespace nuv {

namespace {
constexpr int kDigitsOnly = 1;
constexpr int kUpperCaseOff = 0;
}  // namespace

int16_t& NumberSetting(Settings& settings, int number) {
    switch (number) {
        case field::kGeneral:
            return settings.ColorGeneral;
        case field::kHighlight:
            return settings.ColorHighlight;
        case field::kEdit:
            return settings.ColorEdit;
        case field::kHeader:
            return settings.ColorHeader;
        case field::kBar:
            return settings.ColorBar;
        case field::kKeys:
            return settings.ColorKeys;
        // Any number not listed gives ToneFreq.
        default:
            return settings.ToneFreq;
    }
}

std::string DecimalText(int16_t value) {
    return std::to_string(value);
}

std::string FieldNumberText(int16_t value, int cells) {
    std::string text = DecimalText(value);
    // The minus sign takes a cell too: -100 in three cells shows as "***".
    if (static_cast<int>(text.size()) > cells)
        return std::string(static_cast<std::size_t>(cells), '*');
    return text;
}

int16_t ReadNumber(std::string_view text) {
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\0')) ++i;
    };
    skipBlanks();
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint16_t value = 0;
    for (;;) {
        // Skipping before each digit also allows blanks after the sign: "- 5" is -5.
        skipBlanks();
        if (i >= text.size() || text[i] < '0' || text[i] > '9') break;
        // Unsigned arithmetic cut to 16 bits wraps without an error: "70000" gives 4464 and
        // "65535" ends up as -1.
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
        ++i;
    }
    // Negation is also done modulo 65536: 5 becomes 65531, which the cast below turns into -5.
    if (negative) value = static_cast<uint16_t>(0u - value);
    return static_cast<int16_t>(value);
}

void ShowNumber(Setup& setup, int16_t value, int row, int column, int cells) {
    setup.screen.PrintAt(FieldNumberText(value, cells), row, column, setup.normalAttribute);
}

void EditNumber(Setup& setup, int16_t& value, int row, int column, int width) {
    // Kept unchanged to compare with the edited text. The width must be at least 1, since front()
    // below needs a character.
    const std::string shown =
        PadRight(FieldNumberText(value, width), static_cast<std::size_t>(width));
    std::string text = shown;
    int length = 0;
    setup.editor.EditField(text, length, setup.lastKey, kDigitsOnly, kUpperCaseOff,
                           setup.normalAttribute, setup.activeAttribute, row, column);
    // "*" cannot be typed here: a field still showing them was not edited.
    bool untouchedOverflow = text == shown && shown.front() == '*';
    // Without this test the asterisks would be read as 0 and replace the stored value.
    if (!untouchedOverflow) value = ReadNumber(text);
    ShowNumber(setup, value, row, column, width);
}

}  // namespace nuv
