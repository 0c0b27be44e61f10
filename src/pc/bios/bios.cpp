/*
 * Answers the machine's basic interrupts from handlers bound to fixed ROM addresses, with nearly
 * all their state in the emulated BIOS data area, where programs can read and change it too. A key
 * press goes from the keyboard port through interrupt 09h, which tracks the shift keys and
 * translates the code, into the ring buffer that interrupt 16h reads. Ticks reach the count at
 * 40:6Ch one by one through interrupt 08h or in bulk through the forecast methods; both ways meet
 * in countTicks. The constructor must fill the data area before any key or tick is handled, since
 * the ring's bounds are read from it.
 */
#include "pc/bios/bios.h"

#include "pc/bios/bios_data_area.h"
#include "pc/bios/key_translation.h"
#include "pc/key_strokes.h"

namespace pc {

namespace {
constexpr uint8_t kShiftRight = 0x01;
constexpr uint8_t kShiftLeft = 0x02;
constexpr uint8_t kCtrl = 0x04;
constexpr uint8_t kAlt = 0x08;
constexpr uint8_t kNumLock = 0x20;
constexpr uint8_t kCapsLock = 0x40;
constexpr uint8_t kScrollLock = 0x10;
constexpr uint8_t kInsert = 0x80;
constexpr uint8_t kLastWasE0 = 0x02;

// The digit of a keypad key (Alt and the digits type a character by number), or -1.
int keypadDigit(uint8_t make) {
    // Searches the digit-to-key mapping backwards, so both directions rest on the same table in
    // pc_key.
    for (int digit = 0; digit <= 9; ++digit) {
        if (pc_key::keypadDigit(digit) == PcKey{make}) return digit;
    }
    return -1;
}

uint32_t ticksSinceMidnight(const WallTime& w) {
    // The AT BIOS reads the real-time clock at power-on and converts it.
    int64_t centis = ((w.hour * 60 + w.minute) * 60 + w.second) * 100LL + w.hundredths;
    // Multiplies before dividing, in 64 bits, so that no fraction of a tick is lost early. At the
    // PC timer's roughly 18.2 ticks a second, 01:00:00 gives about 65,543.
    return static_cast<uint32_t>(centis * Pit::kInputHz / 65536 / 100);
}
}  // namespace

Bios::Bios(Machine& machine) : m_(machine) {
    m_.bindHandler(
        kDummyEntry, [](Registers&) {}, "BIOS IRET");
    // Gives every interrupt a handler that returns at once. This has to come before the setVector
    // calls below, or it would wipe them out.
    for (int n = 0; n < 256; ++n) m_.setVector(static_cast<uint8_t>(n), kDummyEntry);

    // The timer's own forecast, for hooks on 08h that pass the tick on to it.
    m_.bindTickHook(
        kTimerEntry, [this](Registers& r) { timerInterrupt(r); },
        {.quietTicksAhead = [this] { return timerQuietTicksAhead(); },
         .applyTicks = [this](uint64_t ticks) { timerApplyTicks(ticks); }},
        "BIOS INT 08h");
    m_.bindHandler(
        kKeyboardEntry, [this](Registers& r) { keyboardInterrupt(r); }, "BIOS INT 09h");
    m_.bindHandler(
        kVideoEntry, [this](Registers& r) { videoService(r); }, "BIOS INT 10h");
    m_.bindHandler(
        kKeyboardServiceEntry, [this](Registers& r) { keyboardService(r); }, "BIOS INT 16h");
    // Carry set with a status in AH is how the disk service reports failure, so callers see an
    // error rather than a result they would trust.
    auto unsupported = [](Registers& r) {
        r.setAh(0x01);
        r.setCarry(true);
    };
    m_.bindHandler(kDiskEntry, unsupported, "BIOS INT 13h");
    // Only the top bit of AH is set: the serial service's time-out status.
    m_.bindHandler(
        kSerialEntry, [](Registers& r) { r.ax = 0x8000; }, "BIOS INT 14h");
    m_.bindHandler(
        kPrinterEntry, [](Registers& r) { r.setAh(0x30); }, "BIOS INT 17h");

    m_.setVector(0x08, kTimerEntry);
    m_.setVector(0x09, kKeyboardEntry);
    m_.setVector(0x10, kVideoEntry);
    m_.setVector(0x13, kDiskEntry);
    m_.setVector(0x14, kSerialEntry);
    m_.setVector(0x16, kKeyboardServiceEntry);
    m_.setVector(0x17, kPrinterEntry);
    // The timer calls 1Ch on each tick for programs to hook. timerQuietTicksAhead compares the
    // vector with this very address to see that nobody has.
    m_.setVector(0x1C, kDummyEntry);

    initDataArea();
    m_.setQuietTicks(this);
}

Bios::~Bios() {
    // Takes back the pointer the constructor registered, which would otherwise outlive this
    // object.
    m_.setQuietTicks(nullptr);
}

uint64_t Bios::quietTicksAhead() const {
    // Looks the vector up afresh on each call, as a program may have hooked 08h since. A handler
    // without a forecast gives 0: each tick must then be a real interrupt.
    const TickForecast* timer = m_.tickForecastAt(m_.vector(0x08));
    return timer ? timer->quietTicksAhead() : 0;
}

void Bios::applyTicks(uint64_t ticks) {
    if (const TickForecast* timer = m_.tickForecastAt(m_.vector(0x08))) timer->applyTicks(ticks);
}

uint64_t Bios::timerQuietTicksAhead() const {
    FarPtr user = m_.vector(0x1C);
    // With nobody on 1Ch no tick is ever noticed. A hook that forecasts sets the limit itself, and
    // one that doesn't must be called for each tick, hence 0.
    if (user == kDummyEntry) return kAlways;
    const TickForecast* hook = m_.tickForecastAt(user);
    return hook ? hook->quietTicksAhead() : 0;
}

void Bios::timerApplyTicks(uint64_t ticks) {
    // Does in bulk what timerInterrupt does singly, in the same order: count first, then the 1Ch
    // hook. No interrupt was raised, so none is acknowledged.
    countTicks(ticks);
    if (const TickForecast* hook = m_.tickForecastAt(m_.vector(0x1C))) hook->applyTicks(ticks);
}

void Bios::countTicks(uint64_t ticks) {
    // This total stays apart from the count in memory, which wraps at midnight and which programs
    // may set, so that catchUpWithClock can compare it with elapsed time.
    ticksCounted_ += ticks;
    Memory& mem = m_.memory();
    // The 64-bit sum cannot wrap before the test below. A count of 1,573,039 plus 3 ticks gives
    // 1,573,042, which is stored as 2 with the midnight flag set.
    uint64_t count = mem.read32(bda::linear(bda::kTickCount)) + ticks;
    if (count >= bda::kTicksPerDay) {
        // The flag says only that midnight passed, however often.
        count %= bda::kTicksPerDay;
        mem.write8(bda::linear(bda::kMidnightFlag), 1);
    }
    mem.write32(bda::linear(bda::kTickCount), static_cast<uint32_t>(count));
}

void Bios::initDataArea() {
    Memory& mem = m_.memory();
    const MachineConfig& cfg = m_.config();
    DisplayAdapter& display = m_.display();
    bool mono = display.crtcPort() == DisplayAdapter::kMonoCrtc;

    // Bits 4 and 5 name the start-up display: both set for monochrome, bit 5 alone for 80-column
    // colour.
    mem.write16(bda::linear(bda::kEquipment), mono ? 0x0030 : 0x0020);
    mem.write16(bda::linear(bda::kMemorySize), 640);
    // Head and tail start on the same slot, which means an empty buffer.
    mem.write16(bda::linear(bda::kKeyboardHead), bda::kKeyboardBuffer);
    mem.write16(bda::linear(bda::kKeyboardTail), bda::kKeyboardBuffer);
    mem.write16(bda::linear(bda::kKeyboardBufferStart), bda::kKeyboardBuffer);
    // 32 bytes are 16 slots, of which 15 can hold keys. The end offset itself, 3Eh, is the first
    // one outside the ring.
    mem.write16(bda::linear(bda::kKeyboardBufferEnd), bda::kKeyboardBuffer + 32);

    int pageBytes = cfg.rows * cfg.columns * 2;
    // Rounds a page up to a multiple of 256 bytes: 25 rows of 80 columns take 4,000 bytes and get
    // 4,096.
    int pageSize = (pageBytes + 0xFF) & ~0xFF;
    mem.write8(bda::linear(bda::kVideoMode), display.textMode());
    mem.write16(bda::linear(bda::kColumns), static_cast<uint16_t>(cfg.columns));
    mem.write16(bda::linear(bda::kPageSize), static_cast<uint16_t>(pageSize));
    mem.write16(bda::linear(bda::kPageOffset), 0);
    mem.write8(bda::linear(bda::kCursorEndLine), mono ? 12 : 7);
    mem.write8(bda::linear(bda::kCursorStartLine), mono ? 11 : 6);
    mem.write8(bda::linear(bda::kActivePage), 0);
    mem.write16(bda::linear(bda::kCrtcPort), display.crtcPort());
    mem.write8(bda::linear(bda::kModeControl), mono ? 0x29 : 0x29);
    mem.write8(bda::linear(bda::kRowsMinusOne), static_cast<uint8_t>(cfg.rows - 1));
    mem.write8(bda::linear(bda::kCharacterHeight), mono ? 14 : 16);
    mem.write8(bda::linear(bda::kEgaMiscInfo), 0x60);
    mem.write32(bda::linear(bda::kTickCount), ticksSinceMidnight(m_.clock().wallTimeAt(m_.now())));
    // Start time and total are reset together with the count above; catchUpWithClock measures from
    // this moment.
    countingSince_ = m_.now();
    ticksCounted_ = 0;

    // A blank text screen in light grey on black, all pages that fit.
    uint32_t video = static_cast<uint32_t>(display.textSegment()) << 4;
    // 32 KB hold 16,384 cells of a character and an attribute byte, or eight pages of 4,096 bytes.
    for (uint32_t i = 0; i < 0x8000; i += 2) {
        mem.write8(video + i, ' ');
        mem.write8(video + i + 1, 0x07);
    }
}

void Bios::catchUpWithClock() {
    constexpr uint64_t kAllowedLag = 18;  // about a second
    uint64_t elapsedMicroseconds = static_cast<uint64_t>(m_.now() - countingSince_) / 1000;
    // The product needs 128 bits, as 64 would overflow after some months of machine time. Ten
    // seconds make 182 ticks due.
    auto due = static_cast<uint64_t>(static_cast<unsigned __int128>(elapsedMicroseconds) *
                                     Pit::kInputHz / (65536ULL * 1000000ULL));
    // Only adds ticks, never takes any back, so a timer sped up by a program may run ahead. With
    // 182 due, a total of 150 gets 32 more, while 170 is within the allowed lag and stays.
    if (due > ticksCounted_ + kAllowedLag) countTicks(due - ticksCounted_);
}

void Bios::timerInterrupt(Registers&) {
    // The count moves before 1Ch is called, so a hook there already sees the new time.
    countTicks(1);
    catchUpWithClock();
    // The hook gets registers of its own, so what it changes doesn't reach the interrupted
    // program.
    Registers user;
    m_.interrupt(0x1C, user);
    // Comes last: until then the interrupt controller holds back further ticks, unless the hook
    // acknowledges this one itself.
    m_.out(Pic::kCommandPort, Pic::kNonSpecificEoi);
}

bool Bios::pushKey(uint16_t word) {
    Memory& mem = m_.memory();
    if (bda::keyboardBufferFull(mem)) return false;  // the key is lost
    uint16_t tail = mem.read16(bda::linear(bda::kKeyboardTail));
    uint16_t next = bda::nextKeyboardSlot(mem, tail);
    // Fills the slot before the tail moves past it. With the default ring, a key written at 3Ch
    // sends the tail back to 1Eh.
    mem.write16(bda::linear(tail), word);
    mem.write16(bda::linear(bda::kKeyboardTail), next);
    return true;
}

void Bios::keyboardInterrupt(Registers&) {
    Memory& mem = m_.memory();
    uint8_t code = m_.in(KeyboardController::kDataPort);
    uint8_t flags = mem.read8(bda::linear(bda::kShiftFlags));
    uint8_t status3 = mem.read8(bda::linear(bda::kKeyboardStatus3));
    bool extended = status3 & kLastWasE0;
    // The E0h mark holds for one code only, so it is cleared here and set again just when this
    // code is itself E0h.
    mem.write8(bda::linear(bda::kKeyboardStatus3), status3 & ~kLastWasE0);

    // Every way out must go through here: flags is a local copy until it is stored, and without
    // the acknowledgement no further key interrupt would come.
    auto finish = [&] {
        mem.write8(bda::linear(bda::kShiftFlags), flags);
        m_.out(Pic::kCommandPort, Pic::kNonSpecificEoi);
    };

    if (code == kExtendedPrefix) {
        mem.write8(bda::linear(bda::kKeyboardStatus3), status3 | kLastWasE0);
        finish();
        return;
    }
    // Replies and error codes of the keyboard are no keys. FAh, FEh and FFh have the top bit set
    // and would otherwise pass for releases.
    if (code == kPausePrefix || code == 0x00 || code == 0xFF || code == 0xFA || code == 0xFE) {
        finish();
        return;
    }
    bool release = code & kBreakBit;
    uint8_t make = static_cast<uint8_t>(code & ~kBreakBit);

    uint8_t shiftBit = 0;
    // Ctrl and Alt count on either side: the right ones are their left
    // ones' codes after E0h.
    const bool isShift = make == pc_key::kLeftShift.make || make == pc_key::kRightShift.make;
    const bool isCtrl = make == pc_key::kLeftCtrl.make;
    const bool isAlt = make == pc_key::kLeftAlt.make;
    if (make == pc_key::kLeftShift.make)
        shiftBit = extended ? 0 : kShiftLeft;  // E0 2A is a fake shift
    if (make == pc_key::kRightShift.make) shiftBit = extended ? 0 : kShiftRight;
    if (isCtrl) shiftBit = kCtrl;
    if (isAlt) shiftBit = kAlt;
    // A fake shift arrives with shiftBit 0: it leaves the flags alone but still ends here, so it
    // never reaches the translation.
    if (isShift || isCtrl || isAlt) {
        if (shiftBit) flags = release ? (flags & ~shiftBit) : (flags | shiftBit);
        if (isAlt && release) {
            // Letting go of Alt types the character whose number was keyed in on the keypad.
            uint8_t typed = mem.read8(bda::linear(bda::kAltKeypad));
            mem.write8(bda::linear(bda::kAltKeypad), 0);
            // The word has scan code 0 and the number as its character: Alt with 6 and 5 pushes
            // 0041h. Zero means no number was typed.
            if (typed != 0) pushKey(typed);
        }
        finish();
        return;
    }
    if (release) {
        finish();
        return;
    }
    switch (make) {
        case pc_key::kCapsLock.make:
            flags ^= kCapsLock;
            finish();
            return;
        case pc_key::kNumLock.make:
            flags ^= kNumLock;
            finish();
            return;
        case pc_key::kScrollLock.make:
            flags ^= kScrollLock;
            finish();
            return;
        default:
            break;
    }
    Modifiers mods{
        .shift = (flags & (kShiftLeft | kShiftRight)) != 0,
        .ctrl = (flags & kCtrl) != 0,
        .alt = (flags & kAlt) != 0,
    };
    LockKeys locks{
        .capsLock = (flags & kCapsLock) != 0,
        .numLock = (flags & kNumLock) != 0,
    };
    // Ins toggles insert mode only where it acts as a cursor key: the grey one, or the keypad's
    // when Num Lock and Shift are both on or both off. Otherwise it types 0.
    if (make == pc_key::kIns.make && !mods.alt && !mods.ctrl &&
        (extended || locks.numLock == mods.shift)) {
        flags ^= kInsert;
    }
    if (mods.alt && !mods.ctrl && !extended) {
        int digit = keypadDigit(make);
        if (digit >= 0) {
            uint8_t typed = mem.read8(bda::linear(bda::kAltKeypad));
            // Builds the number in decimal and keeps its low byte: 3, 0, 0 gives 300, stored as
            // 44.
            mem.write8(bda::linear(bda::kAltKeypad), static_cast<uint8_t>(typed * 10 + digit));
            finish();
            return;
        }
        // Another key pressed with Alt starts the number over.
        mem.write8(bda::linear(bda::kAltKeypad), 0);
    }
    uint16_t word = translateKey(make, extended, mods, locks);
    if (word != 0) pushKey(word);
    finish();
}

bool Bios::readKeyWord(bool extended, bool remove, uint16_t& word) {
    Memory& mem = m_.memory();
    for (;;) {
        uint16_t head = mem.read16(bda::linear(bda::kKeyboardHead));
        uint16_t tail = mem.read16(bda::linear(bda::kKeyboardTail));
        if (head == tail) return false;
        word = mem.read16(bda::linear(head));
        uint8_t scan = static_cast<uint8_t>(word >> 8);
        uint8_t ch = static_cast<uint8_t>(word);
        bool keep = true;
        if (!extended) {
            // The original services know neither the grey-key marker nor the
            // keys an 84-key keyboard lacks.
            if (ch == kGreyKeyMarker && scan != 0) {
                // Grey Up, 48E0h, becomes 4800h like the keypad's. The scan code test spares the
                // character E0h typed with Alt and 224, whose word is 00E0h.
                word &= 0xFF00;
            } else if (scan == kGreyKeyMarker) {
                uint8_t make = ch == '/' ? pc_key::kKeypadSlash.make : pc_key::kKeypadEnter.make;
                word = static_cast<uint16_t>((make << 8) | ch);
            } else if (scan > 0x84 || (ch == 0 && scan >= 0x85)) {
                // F11's 8500h is dropped, while Ctrl+PgUp's 8400h still passes.
                keep = false;
            }
        }
        // A dropped key leaves the buffer even when the caller only peeks; otherwise the loop
        // would meet it again forever.
        if (!keep || remove) {
            mem.write16(bda::linear(bda::kKeyboardHead), bda::nextKeyboardSlot(mem, head));
        }
        if (keep) return true;
    }
}

void Bios::keyboardService(Registers& r) {
    uint8_t fn = r.ah();
    uint16_t word = 0;
    switch (fn) {
        case 0x00:
        case 0x10:
            // The awaited key comes in through interrupt 09h, which can't run while interrupts are
            // off.
            m_.sti();
            while (!readKeyWord(fn == 0x10, true, word)) m_.waitForEvent(WaitReason::Key);
            r.ax = word;
            break;
        case 0x01:
        case 0x11:
            if (readKeyWord(fn == 0x11, false, word)) {
                r.ax = word;
                r.setZero(false);
            } else {
                r.setZero(true);
                m_.idlePoll(WaitReason::Key);
            }
            break;
        case 0x02:
            r.setAl(m_.memory().read8(bda::linear(bda::kShiftFlags)));
            break;
        case 0x05:
            r.setAl(pushKey(r.cx) ? 0 : 1);
            break;
        case 0x12:
            r.ax = static_cast<uint16_t>(m_.memory().read8(bda::linear(bda::kShiftFlags)) |
                                         (m_.memory().read8(bda::linear(bda::kShiftFlags2)) << 8));
            break;
        default:
            break;
    }
}

void Bios::videoService(Registers& r) {
    Memory& mem = m_.memory();
    DisplayAdapter& display = m_.display();
    switch (r.ah()) {
        case 0x01:
            mem.write8(bda::linear(bda::kCursorStartLine), r.ch());
            mem.write8(bda::linear(bda::kCursorEndLine), r.cl());
            break;
        case 0x02: {
            // The mask keeps any page number within the eight stored positions: page 9 uses the
            // slot of page 1.
            uint16_t at = static_cast<uint16_t>(bda::kCursorPositions + (r.bh() & 7) * 2);
            mem.write8(bda::linear(at), r.dl());
            mem.write8(bda::linear(at + 1), r.dh());
            break;
        }
        case 0x03: {
            uint16_t at = static_cast<uint16_t>(bda::kCursorPositions + (r.bh() & 7) * 2);
            r.setDl(mem.read8(bda::linear(at)));
            r.setDh(mem.read8(bda::linear(at + 1)));
            r.setCh(mem.read8(bda::linear(bda::kCursorStartLine)));
            r.setCl(mem.read8(bda::linear(bda::kCursorEndLine)));
            break;
        }
        case 0x05: {
            uint8_t page = r.al() & 7;
            mem.write8(bda::linear(bda::kActivePage), page);
            mem.write16(bda::linear(bda::kPageOffset),
                        static_cast<uint16_t>(page * mem.read16(bda::linear(bda::kPageSize))));
            break;
        }
        case 0x0F:
            r.setAl(mem.read8(bda::linear(bda::kVideoMode)));
            r.setAh(static_cast<uint8_t>(mem.read16(bda::linear(bda::kColumns))));
            r.setBh(mem.read8(bda::linear(bda::kActivePage)));
            break;
        case 0x12:
            if (r.bl() == 0x10) {
                // Without this information BL keeps its 10h, by which programs tell that no EGA is
                // there.
                if (auto info = display.egaInformation()) {
                    r.setBh(info->monochrome);
                    r.setBl(info->memory);
                    r.setCh(info->features);
                    r.setCl(info->switches);
                }
            }
            break;
        case 0x1A:
            if (r.al() == 0x00) {
                if (auto code = display.displayCombination()) {
                    // AL returning 1Ah is the sign that the function exists; otherwise the
                    // registers stay as they were.
                    r.setAl(0x1A);
                    r.setBl(*code);
                    r.setBh(0);
                }
            }
            break;
        default:
            break;
    }
}

}  // namespace pc
