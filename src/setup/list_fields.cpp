/*
 * Steps four settings through short lists of values and gives the text each one shows.
 * EditListField reads keys in a loop: Space replaces the setting through one of the Next
 * functions, and ListFieldText then supplies the text to print. The setting itself is changed at
 * each step and no old value is kept, so leaving with Esc keeps the stepped value too.
 */
#include "setup/list_fields.h"

#include <array>
#include <string_view>

#include "setup/field_table.h"

namespace nuv {

namespace {

constexpr std::array<std::string_view, 3> kLogTypes{"Loc.", "LDst", "Both"};
constexpr std::array<std::string_view, 4> kBaudRates{"300", "1200", "2400", "9600"};
constexpr int16_t kLastComPort = 4;
constexpr int kComPortCells = 5;

// Looks the value up and returns its successor; the remainder leads from the last entry back to
// the first. With the four baud rates "9600" is entry 3, and (3 + 1) % 4 gives entry 0, "300". A
// value not in the list is returned unchanged.
template <std::size_t N>
std::string NextInCycle(const std::array<std::string_view, N>& cycle, const std::string& value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (cycle[i] == value) return std::string(cycle[(i + 1) % N]);
    }
    return value;
}

}  // namespace

std::string NextLogType(const std::string& logType) {
    return NextInCycle(kLogTypes, logType);
}

int16_t NextComPort(int16_t comPort) {
    // 0 is let through and steps to 1, but the cycle never returns to it: 4 is followed by 1. A
    // port such as 7 stays 7.
    if (comPort < 0 || comPort > kLastComPort) return comPort;
    return comPort == kLastComPort ? 1 : static_cast<int16_t>(comPort + 1);
}

std::string NextBaudRate(const std::string& baudRate) {
    return NextInCycle(kBaudRates, baudRate);
}

std::string NextDialCommand(const std::string& dialCommand) {
    // Any text other than "ATDT" becomes "ATDT", not just "ATDP".
    return dialCommand == "ATDT" ? "ATDP" : "ATDT";
}

std::string ComPortText(int16_t comPort) {
    if (comPort == 0) return "Com?";
    // Ports outside 1 to 4 come only from hand-made files: shown by their
    // number while it fits the five cells.
    std::string text = "Com" + std::to_string(comPort);
    // "Com12" just fits; "Com123" does not and shows as "Com**".
    if (static_cast<int>(text.size()) > kComPortCells) return "Com**";
    return text;
}

std::string BaudRateText(const std::string& baudRate) {
    // The blank covers the fourth digit when "9600" steps to "300".
    return baudRate + " ";
}

std::string DialTypeText(const std::string& dialCommand) {
    // Both texts are five characters long, so "Tone " also covers the last letter of "Pulse".
    return dialCommand == "ATDT" ? "Tone " : "Pulse";
}

std::string ListFieldText(const Settings& settings, int number) {
    switch (number) {
        case field::kLogType:
            return settings.LogType;
        case field::kComPort:
            return ComPortText(settings.ComPort);
        case field::kBaudRate:
            return BaudRateText(settings.BaudRate);
        // Any number not listed above is taken as the dial type field; EditListField does the
        // same.
        default:
            return DialTypeText(settings.DialCommand);
    }
}

void EditListField(Setup& setup, int number) {
    const FormField& f = FieldAt(number);
    Settings& s = setup.settings;
    Screen& screen = setup.screen;
    int lastColumn = f.column + f.cells - 1;
    screen.PaintBox(f.row, f.column, f.row, lastColumn, setup.activeAttribute, -1);
    KeyCode k;
    do {
        k = GetKey(setup.machine());
        if (k == key_code::kSpace) {
            switch (number) {
                case field::kLogType:
                    s.LogType = NextLogType(s.LogType);
                    break;
                case field::kComPort:
                    s.ComPort = NextComPort(s.ComPort);
                    break;
                case field::kBaudRate:
                    s.BaudRate = NextBaudRate(s.BaudRate);
                    break;
                default:
                    s.DialCommand = NextDialCommand(s.DialCommand);
                    break;
            }
        }
        // This runs for the ending key as well, so the normal attribute can be painted only after
        // the loop.
        screen.PrintAt(ListFieldText(s, number), f.row, f.column, setup.activeAttribute);
    } while (!IsFormKey(k));
    screen.PaintBox(f.row, f.column, f.row, lastColumn, setup.normalAttribute, -1);
    setup.lastKey = k;
}

}  // namespace nuv
