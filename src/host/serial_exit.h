#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "pc/clock.h"

namespace pc {

// What a process owes a modem when it ends other than through the program's
// own leaving (a signal, a crash, an exception, the terminal closing): a
// port that is open, or has dialled since its last reset, gets the bytes
// the program sends when it leaves (the hang-up, then the reset), paced as
// the program paces them, then DTR and RTS drop, its termios settings go
// back as they were found and it is closed. A line that is closed but has
// dialled is opened again for that, unless another program holds it now.
//
// The state lives in a fixed table outside any object, so that a signal
// handler can use it; leaveAll() and leave() are async-signal-safe and end
// within a bounded time (kLeaveBudget a port).
namespace serial_exit {

constexpr int kSlots = 2;  // COM1 and COM2
constexpr Nanos kLeaveBudget = 2 * kSecond;

// A command cut short by the end (its line end not yet sent) would run
// into the hang-up ("ATDT55" + "ATH0" dials 550): its characters are erased
// first with the modem's backspace (S5, 8 unless changed).
constexpr char kModemBackspace = 0x08;
constexpr int kMostErased = 64;

// Set by the program that drives the modem: what it sends when it leaves,
// the pause after each character, and the character that ends a command.
void setLeaveBytes(std::string_view bytes, Nanos pauseAfterEach, char lineEnd = '\r');
// Each byte the device sends, so that a command cut short is known.
void sent(int slot, uint8_t byte);
void setDialled(int slot, bool dialled);

// Kept up to date by the serial devices.
void attach(int slot, const std::string& path, const std::string& lockFile);
void detach(int slot);
void opened(int slot, int fd, const termios& found);
void applied(int slot, const termios& settings, Nanos characterTime);
void closed(int slot);
// The port is open or has dialled since its last reset.
bool owesLeave(int slot);

// Leaves every port that owes it. Async-signal-safe.
void leaveAll();
// Leaves one port if it owes it; true when that closed its open descriptor.
bool leave(int slot);

// Waits (bounded) until what was written to fd has left the device.
// Async-signal-safe.
void drain(int fd, Nanos characterTime, Nanos budget);

}  // namespace serial_exit

}  // namespace pc
