/*
 * Gives programs character input and output: keys come from BIOS INT 16h, text goes to the
 * machine's standard output, and the serial port and printer are reached through INT 14h and INT
 * 17h. consoleFunction answers single INT 21h calls, while readDevice and writeDevice move whole
 * buffers for a device. Keys handed out by either route pass through readConsoleKey, which keeps
 * the second half of an extended key in pendingScanCode_ between calls. Console reads through
 * readDevice also keep the unread rest of a typed line in pendingConsoleInput_.
 */
#include "pc/dos/dos.h"

namespace pc {

namespace {
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr size_t kMaxStringOutput = 0x10000;

uint32_t linear(uint16_t segment, uint32_t offset) {
    // The mask wraps addresses at 1 MiB, as 20 address lines do: FFFFh:0010h gives 100000h, which
    // becomes 0.
    return ((static_cast<uint32_t>(segment) << 4) + offset) & 0xFFFFF;
}
}  // namespace

// Keys come from the BIOS (INT 16h). While DOS waits for one it issues the
// idle interrupt 28h, where resident programs may use DOS's file functions.
uint8_t Dos::readConsoleKey(bool wait, bool& available) {
    available = true;
    // The owed scan code goes out before the BIOS is asked, so no other key gets between the two
    // halves: F1 (AL=00h, AH=3Bh) reads as 0, then 3Bh. Since 0 here means nothing is owed, a key
    // with both bytes 0 is stored as 03h below; otherwise the second read would wait for a new
    // key.
    if (pendingScanCode_ != 0) {
        uint8_t scan = pendingScanCode_;
        pendingScanCode_ = 0;
        return scan;
    }
    for (;;) {
        Registers ready;
        ready.setAh(0x01);
        m_.interrupt(0x16, ready);
        // AH=01h only looks: a set zero flag means no key is waiting, and a waiting key stays in
        // the BIOS buffer until AH=00h takes it.
        if (!ready.zero()) break;
        if (!wait) {
            available = false;
            return 0;
        }
        Registers idle;
        m_.interrupt(0x28, idle);
    }
    Registers key;
    key.setAh(0x00);
    m_.interrupt(0x16, key);
    // An extended key reads as 00h, then its scan code on the next call.
    if (key.al() == 0) pendingScanCode_ = key.ah() == 0 ? 0x03 : key.ah();
    return key.al();
}

uint8_t Dos::waitConsoleKey() {
    bool available = false;
    return readConsoleKey(true, available);
}

void Dos::writeConsole(std::string_view text) {
    m_.standardOutput().write(text);
}

// Returns the text without the carriage return, so callers add their own ending.
std::string Dos::readConsoleLine(size_t maxLength) {
    std::string line;
    for (;;) {
        uint8_t c = waitConsoleKey();
        if (c == 0) {
            waitConsoleKey();  // the scan code of an extended key: not part of a line
            continue;
        }
        if (c == kCarriageReturn) {
            writeConsole("\r");
            return line;
        }
        if (c == kBackspace) {
            if (!line.empty()) {
                line.pop_back();
                // Step back, blank the character, step back again: a backspace alone would leave
                // it on the screen.
                writeConsole("\b \b");
            }
            continue;
        }
        if (line.size() >= maxLength) {
            writeConsole(std::string(1, static_cast<char>(kBell)));
            continue;
        }
        line.push_back(static_cast<char>(c));
        writeConsole(std::string(1, static_cast<char>(c)));
    }
}

void Dos::consoleFunction(Registers& r) {
    Memory& mem = m_.memory();
    switch (r.ah()) {
        case 0x01: {
            uint8_t c = waitConsoleKey();
            // A 0 announces an extended key, so nothing is echoed; the next read gets the scan
            // code.
            if (c != 0) writeConsole(std::string(1, static_cast<char>(c)));
            r.setAl(c);
            break;
        }
        case 0x02:
            writeConsole(std::string(1, static_cast<char>(r.dl())));
            r.setAl(r.dl());
            break;
        case 0x06:
            if (r.dl() == 0xFF) {
                bool available = false;
                uint8_t c = readConsoleKey(false, available);
                // The flag tells "no key" from the first half of an extended key, as AL is 0 in
                // both cases.
                r.setZero(!available);
                r.setAl(c);
            } else {
                writeConsole(std::string(1, static_cast<char>(r.dl())));
                r.setAl(r.dl());
            }
            break;
        case 0x07:
        case 0x08:
            r.setAl(waitConsoleKey());
            break;
        case 0x09: {
            std::string text;
            uint32_t at = linear(r.ds, r.dx);
            // The bound ends the scan after 64 KiB when no '$' turns up.
            for (size_t i = 0; i < kMaxStringOutput; ++i) {
                char c = static_cast<char>(mem.read8(at + static_cast<uint32_t>(i)));
                if (c == '$') break;
                text.push_back(c);
            }
            writeConsole(text);
            r.setAl('$');
            break;
        }
        case 0x0A: {
            uint32_t buffer = linear(r.ds, r.dx);
            uint8_t room = mem.read8(buffer);
            // A size of 0 leaves the buffer untouched; without this check room - 1u would wrap to
            // a huge limit.
            if (room == 0) break;
            // The size byte counts the final carriage return, the length byte does not. With room
            // 5, up to 4 characters are read: the length goes to offset 1, the text to 2 through 5
            // and the return to 6.
            std::string line = readConsoleLine(room - 1u);
            mem.write8(buffer + 1, static_cast<uint8_t>(line.size()));
            for (size_t i = 0; i < line.size(); ++i) {
                mem.write8(buffer + 2 + static_cast<uint32_t>(i), static_cast<uint8_t>(line[i]));
            }
            mem.write8(buffer + 2 + static_cast<uint32_t>(line.size()), kCarriageReturn);
            break;
        }
        case 0x0B: {
            // An owed scan code counts as input even when the BIOS buffer is empty. Nothing is
            // taken here.
            bool available = pendingScanCode_ != 0;
            if (!available) {
                Registers ready;
                ready.setAh(0x01);
                m_.interrupt(0x16, ready);
                available = !ready.zero();
            }
            r.setAl(available ? 0xFF : 0x00);
            break;
        }
        case 0x0C: {
            // Old input can sit in three places: an owed scan code, the rest of a line read
            // through readDevice, and the BIOS buffer, which the loop drains key by key.
            pendingScanCode_ = 0;
            pendingConsoleInput_.clear();
            for (;;) {
                Registers ready;
                ready.setAh(0x01);
                m_.interrupt(0x16, ready);
                if (ready.zero()) break;
                Registers take;
                take.setAh(0x00);
                m_.interrupt(0x16, take);
            }
            uint8_t then = r.al();
            if (then == 0x01 || then == 0x06 || then == 0x07 || then == 0x08 || then == 0x0A) {
                // The switch looks only at AH, so the wanted function is put there for the nested
                // call and 0Ch is restored afterwards. Other values in AL only flush.
                r.setAh(then);
                consoleFunction(r);
                r.setAh(0x0C);
            }
            break;
        }
        default:
            break;
    }
}

int64_t Dos::readDevice(Device device, std::span<uint8_t> buffer) {
    size_t done = 0;
    switch (device) {
        case Device::Console:
            // Cooked input: a whole line, ended by CR LF, handed out in pieces.
            if (pendingConsoleInput_.empty() && !buffer.empty()) {
                pendingConsoleInput_ = readConsoleLine(Dos::kMaxCommandTail - 1) + "\r\n";
                // Enter echoed just a carriage return, so the line feed follows here.
                writeConsole("\n");
            }
            // "DIR" is held as five bytes with its CR LF: a read of 2 gets "DI", and a following
            // read of 10 gets "R", CR and LF without asking for more keys.
            done = std::min(buffer.size(), pendingConsoleInput_.size());
            std::copy_n(pendingConsoleInput_.begin(), done, buffer.begin());
            pendingConsoleInput_.erase(0, done);
            break;
        case Device::Aux:
            while (done < buffer.size()) {
                Registers r;
                r.setAh(0x02);
                m_.interrupt(0x14, r);
                if (r.ah() & 0x80) break;  // timed out: nothing more comes
                buffer[done++] = r.al();
            }
            break;
        default:
            break;
    }
    return static_cast<int64_t>(done);
}

int64_t Dos::writeDevice(Device device, std::span<const uint8_t> buffer) {
    switch (device) {
        case Device::Console:
            writeConsole(
                std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
            break;
        case Device::Aux:
        case Device::Printer:
            for (uint8_t c : buffer) {
                Registers r;
                // INT 14h sends a byte with AH=01h, INT 17h prints one with AH=00h.
                r.setAh(device == Device::Aux ? 0x01 : 0x00);
                r.setAl(c);
                m_.interrupt(device == Device::Aux ? 0x14 : 0x17, r);
            }
            break;
        default:
            break;
    }
    return static_cast<int64_t>(buffer.size());
}

}  // namespace pc
