#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/modem_port.h"
#include "entries/entry_format.h"
#include "entries/long_distance.h"
#include "pc/far_ptr.h"

namespace nuv {

struct Dialer;

// Where in the program's code segment the modem port's interrupt handler lives.
constexpr uint16_t kModemHandlerOffset = 0x0050;

// The fixed modem commands; each is sent followed by one CR.
constexpr char kModemLineEnd = '\r';
constexpr std::string_view kResetCommand = "ATZ\r";
constexpr std::string_view kFixedInitialisation = "ATE0S0=0S11=65Q1";
constexpr std::string_view kHangUpCommand = "ATH0";
constexpr std::string_view kDialingText = "Dialing  ";
constexpr int kCharacterPauseMicroseconds = 10000;
constexpr int kResetWaitTicks = 2;

// The modem side of one dialer copy: the serial driver and the three port
// parameters that InitModem sets and the other operations reuse.
struct ModemLink {
    ModemLink(DosServices& dos, uint16_t codeSegment)
        : port(dos, pc::FarPtr{codeSegment, kModemHandlerOffset}) {}

    ModemPort port;
    int16_t PortNumber = 0;
    int16_t LineSpeed = 0;
    int16_t ParityCode = 0;
    // Told when a call has been dialled on the port (true) and when the
    // modem has been sent its reset (false): a host hangs up a call the
    // program could not, when the process is ended from outside.
    std::function<void(int16_t portNumber, bool dialled)> dialStateChanged;
};

// Sets the port parameters and, with a port configured, sends the reset,
// the fixed set-up and ModemInit.
void InitModem(Dialer& dialer, ModemLink& modem);
// Dials the entry at CurrentEntry, waits for Space and hangs up.
void DialCurrentEntry(Dialer& dialer, ModemLink& modem);
// Queues each character of text on the open port, 10 ms apart.
void SendModemCommand(Dialer& dialer, ModemLink& modem, std::string_view text);
// Sends the reset when the main loop is left.
void ResetModemOnLeave(Dialer& dialer, ModemLink& modem);
// What a dialer owes the modem when it is ended from outside: the hang-up,
// then the reset, each with its CR.
std::string HangUpAndReset();
// Puts the three operations into the window's modem commands.
void PlugModemCommands(Dialer& dialer, ModemLink& modem);

// The pieces of a dial.

// The value of the leading decimal digits after leading blanks ("1200" -> 1200,
// "" or "fast" -> 0), as a 16-bit number.
int16_t LeadingValue(std::string_view text);
// "Dialing  " + number + "   ■   Press Spacebar to Disconnect".
std::string DialMessage(std::string_view number);

}  // namespace nuv
