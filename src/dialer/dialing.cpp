/*
 * Talks to the modem through the serial driver: builds command strings, sends them character by
 * character, and orders the steps of set-up, dialling and reset. InitModem stores the port number,
 * speed and parity in the ModemLink, and every later port call reads them from there, so it has to
 * run before the other operations. The port is opened and closed around each exchange, not held
 * open between them. PlugModemCommands ties the three operations to one ModemLink and puts them
 * into the window's modem commands.
 */
#include "dialer/dialing.h"

#include "config/settings.h"
#include "console/keyboard.h"
#include "console/sound.h"
#include "console/text.h"
#include "dialer/call_log.h"
#include "dialer/dialer.h"
#include "dialer/status_line.h"
#include "dialer/window.h"
#include "dialer/window_layout.h"
#include "entries/directory_table.h"

namespace nuv {
namespace {

void PortCall(ModemLink& modem, int16_t operation, int16_t data = 0) {
    int16_t port = modem.PortNumber;
    int16_t speed = modem.LineSpeed;
    int16_t parity = modem.ParityCode;
    modem.port(operation, data, port, speed, parity);
}

void NoteDialState(ModemLink& modem, bool dialled) {
    if (modem.dialStateChanged) modem.dialStateChanged(modem.PortNumber, dialled);
}

void OpenPort(ModemLink& modem) {
    PortCall(modem, modem_op::kOpen);
}
void ClosePort(ModemLink& modem) {
    PortCall(modem, modem_op::kClose);
}

// kResetCommand already ends in its CR and is sent without this; wrapping it would add a second
// CR.
std::string Command(std::string_view text) {
    std::string command(text);
    command += kModemLineEnd;
    return command;
}

}  // namespace

int16_t LeadingValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    // Arithmetic wraps at 16 bits, so "38400" comes back as -27136. Digits end the scan at the
    // first other character: "1200,N" gives 1200.
    uint16_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = static_cast<uint16_t>(value * 10 + (text[i] - '0'));
    }
    return static_cast<int16_t>(value);
}

std::string DialMessage(std::string_view number) {
    std::string message(kDialingText);
    message += number;
    message += "   ";
    message += cp437::kSolidSquare;
    message += "   Press Spacebar to Disconnect";
    return message;
}

void SendModemCommand(Dialer& dialer, ModemLink& modem, std::string_view text) {
    for (char c : text) {
        // The driver's status is not looked at: a port that did not open
        // simply sends nothing.
        PortCall(modem, modem_op::kSend, static_cast<uint8_t>(c));
        WaitMicroseconds(dialer.dos.machine(), kCharacterPauseMicroseconds);
    }
}

void InitModem(Dialer& dialer, ModemLink& modem) {
    const Settings& settings = dialer.settings;
    modem.PortNumber = settings.ComPort;
    modem.LineSpeed = LeadingValue(settings.BaudRate);
    modem.ParityCode = 0;
    // PortNumber is stored before this test, so ResetModemOnLeave sees the same zero or negative
    // value and skips its work too.
    if (settings.ComPort <= 0) return;

    OpenPort(modem);
    SendModemCommand(dialer, modem, kResetCommand);
    NoteDialState(modem, false);
    WaitTicks(dialer.dos.machine(), kResetWaitTicks);
    SendModemCommand(dialer, modem, Command(kFixedInitialisation));
    if (!IsBlank(settings.ModemInit)) {
        SendModemCommand(dialer, modem, Command(TrimBlanksAndNuls(settings.ModemInit)));
    }
    ClosePort(modem);
}

void DialCurrentEntry(Dialer& dialer, ModemLink& modem) {
    const Settings& settings = dialer.settings;
    if (settings.ComPort <= 0) {
        ErrorBeep(dialer);
        return;
    }
    WindowState& window = dialer.window;
    // Paired with the RestoreWindow at the end; the exit for a missing port comes earlier, so it
    // leaves nothing saved.
    SaveWindow(dialer, window.DialSave);
    ShowMode(dialer, "Dial");
    PromptFrame(dialer);
    dialer.screen.PaintBox(kKeyLineRow, 1, kKeyLineRow, 80, settings.ColorGeneral & 0xFF, -1);

    std::string entry(dialer.table.slot(dialer.table.CurrentEntry));
    std::string number = ApplyLongDistanceRule(NumberOfEntry(entry), settings.LDistCode);
    // Logged before the access code goes in front: with code "9," and number "5551234" the log
    // call gets "5551234", while the modem is sent DialCommand followed by "9,5551234".
    if (settings.LogCall != 0) AppendCallLine(dialer, entry, number);
    if (!IsBlank(settings.AccessCode)) {
        number = std::string(TrimBlanksAndNuls(settings.AccessCode)) + number;
    }
    // PromptLine keeps the message to the bar's width, however long the number.
    PromptLine(dialer, DialMessage(number));

    OpenPort(modem);
    // Reported before the dial command goes out, so the call already counts as dialled while its
    // characters are being sent.
    NoteDialState(modem, true);
    SendModemCommand(dialer, modem, Command(settings.DialCommand + number));
    // Other keys are read and dropped; the line stays up until Space arrives.
    while (GetKey(dialer.dos.machine()) != key_code::kSpace) {
    }
    SendModemCommand(dialer, modem, Command(kHangUpCommand));
    ClosePort(modem);
    RestoreWindow(dialer, window.DialSave);
}

void ResetModemOnLeave(Dialer& dialer, ModemLink& modem) {
    // With no port configured every other modem access is skipped; the
    // reset would go to the first serial port, whatever is attached there.
    if (modem.PortNumber <= 0) return;
    OpenPort(modem);
    SendModemCommand(dialer, modem, kResetCommand);
    ClosePort(modem);
    NoteDialState(modem, false);
}

std::string HangUpAndReset() {
    return Command(kHangUpCommand) + std::string(kResetCommand);
}

void PlugModemCommands(Dialer& dialer, ModemLink& modem) {
    // The lambdas hold a reference to modem, so the ModemLink must outlive these commands. The
    // Dialer is passed in at each call.
    dialer.window.modem.InitModem = [&modem](Dialer& d) { InitModem(d, modem); };
    dialer.window.modem.DialCurrentEntry = [&modem](Dialer& d) { DialCurrentEntry(d, modem); };
    dialer.window.modem.ResetModemOnLeave = [&modem](Dialer& d) { ResetModemOnLeave(d, modem); };
}

}  // namespace nuv
