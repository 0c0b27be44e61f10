#include "host/session/session_keyboard.h"

#include <algorithm>

#include "pc/bios/bios_data_area.h"
#include "pc/keyboard_controller.h"
#include "pc/machine.h"

namespace pc {

namespace {
constexpr size_t kSearchDepth = 8;  // items still typing that a seen code is matched against
}

SessionKeyboard::SessionKeyboard(Machine& machine, KeyDecoderOptions options)
    : machine_(machine), decoder_(std::move(options)) {
    machine_.addTimedDevice(*this);
}

SessionKeyboard::~SessionKeyboard() {
    machine_.removeTimedDevice(*this);
    if (watchAt_.segment != 0) machine_.unbindHandler(watchAt_);
}

void SessionKeyboard::installWatch(FarPtr at) {
    watchAt_ = at;
    previous_ = machine_.vector(0x09);
    machine_.bindHandler(
        at, [this](Registers& r) { watch(r); }, "session keyboard watch");
    machine_.setVector(0x09, at);
}

void SessionKeyboard::watch(Registers& regs) {
    // Until the code is matched, a stroke still typing is not one whose
    // last codes a hook swallowed.
    inWatch_ = true;
    Memory& mem = machine_.memory();
    uint8_t code = machine_.in(KeyboardController::kDataPort);
    uint16_t tail = mem.read16(bda::linear(bda::kKeyboardTail));
    machine_.callAsInterrupt(previous_, regs);
    bool stored = mem.read16(bda::linear(bda::kKeyboardTail)) != tail;
    seen(code, stored, tail);
    inWatch_ = false;
}

void SessionKeyboard::receive(std::string_view bytes) {
    deliver(decoder_.feed(bytes, machine_.now()));
}

void SessionKeyboard::advanceTo(Nanos now) {
    if (now >= decoder_.deadline()) deliver(decoder_.expire(now));
    pump();
}

Nanos SessionKeyboard::nextEventTime() const {
    return canType() ? 0 : decoder_.deadline();
}

bool SessionKeyboard::handled() const {
    // Every code typed so far has been read and its interrupt is over.
    return !inWatch_ && machine_.keyboard().idle() && !machine_.pic().inService(1);
}

bool SessionKeyboard::bufferHasRoom() const {
    return !bda::keyboardBufferFull(machine_.memory());
}

bool SessionKeyboard::canType() const {
    return waiting_ > 0 && handled() && bufferHasRoom();
}

void SessionKeyboard::pump() {
    if (!inWatch_) compact();
    // A stroke makes at most one BIOS word, so one at a time, each with a
    // free slot, never overruns the buffer.
    if (waiting_ == 0 || !handled()) return;
    settle();
    if (!bufferHasRoom()) return;
    Item& item = items_[firstWaiting()];
    item.state = State::Typing;
    --waiting_;
    machine_.keyboard().enqueue(item.codes);
}

size_t SessionKeyboard::firstWaiting() const {
    // Strokes go to the keyboard in order: everything typed, stored or
    // read lies before this one, however many wait behind it (a paste).
    if (waiting_ == 0) return items_.size();
    size_t i = std::min(typedUpTo_, items_.size());
    while (i < items_.size() && items_[i].state != State::Waiting) ++i;
    typedUpTo_ = i;
    return i;
}

void SessionKeyboard::deliver(const std::vector<KeyEvent>& events) {
    for (const KeyEvent& event : events) {
        Item item;
        item.raw = event.raw;
        item.forWindow = windowUp_;
        bool paste = event.pasted || event.type == KeyEventType::PasteBegin ||
                     event.type == KeyEventType::PasteEnd;
        // A bracketed paste is text for the program, not keys: it goes past
        // the keyboard (and past the hot key) as it came.
        if (!(paste && !windowUp_)) item.codes = encoder_.encode(event);
        items_.push_back(std::move(item));
        if (items_.back().codes.empty()) {
            finish(items_.back());
        } else {
            ++waiting_;
        }
    }
    pump();
}

void SessionKeyboard::seen(uint8_t code, bool stored, uint16_t slot) {
    // Codes arrive in the order they were queued, less those a hook swallowed.
    size_t searched = 0;
    size_t end = firstWaiting();
    for (size_t i = 0; i < end && searched < kSearchDepth; ++i) {
        Item& item = items_[i];
        if (item.state != State::Typing) continue;
        ++searched;
        auto at =
            std::find(item.codes.begin() + static_cast<long>(item.next), item.codes.end(), code);
        if (at == item.codes.end()) continue;
        for (size_t j = 0; j < i; ++j) {
            if (items_[j].state != State::Typing) continue;
            items_[j].swallowed = true;
            finish(items_[j]);
        }
        size_t position = static_cast<size_t>(at - item.codes.begin());
        if (position > item.next) item.swallowed = true;
        item.next = position + 1;
        if (stored && !item.stored) {
            item.stored = true;
            item.slot = slot;
        }
        if (item.next == item.codes.size()) finish(item);
        return;
    }
}

void SessionKeyboard::drop(Item& item) {
    if (item.state != State::Dropped) ++dropped_;
    item.state = State::Dropped;
}

void SessionKeyboard::compact() {
    while (!items_.empty() && items_.front().state == State::Dropped) {
        items_.pop_front();
        --dropped_;
        if (typedUpTo_ > 0) --typedUpTo_;
    }
    // Behind a key the program has still to take: once they are half of
    // them, so that each item is moved a bounded number of times.
    if (dropped_ == 0 || dropped_ * 2 < items_.size()) return;
    std::erase_if(items_, [](const Item& item) { return item.state == State::Dropped; });
    dropped_ = 0;
    typedUpTo_ = 0;
}

void SessionKeyboard::finish(Item& item) {
    if (item.forWindow || item.swallowed || item.lost) {
        drop(item);
    } else if (item.stored && !item.taken) {
        item.state = State::AwaitingRead;
    } else {
        item.state = State::Ready;
    }
}

void SessionKeyboard::settle() {
    if (!handled()) return;
    size_t end = firstWaiting();
    for (size_t i = 0; i < end; ++i) {
        Item& item = items_[i];
        if (item.state != State::Typing) continue;
        item.swallowed = true;
        finish(item);
    }
}

bool SessionKeyboard::slotLive(uint16_t slot) const {
    const Memory& mem = machine_.memory();
    uint16_t start = mem.read16(bda::linear(bda::kKeyboardBufferStart));
    uint16_t end = mem.read16(bda::linear(bda::kKeyboardBufferEnd));
    uint16_t head = mem.read16(bda::linear(bda::kKeyboardHead));
    uint16_t tail = mem.read16(bda::linear(bda::kKeyboardTail));
    int size = end - start;
    if (size <= 0) return false;
    int used = ((tail - head) % size + size) % size;
    int distance = ((slot - head) % size + size) % size;
    return distance < used;
}

void SessionKeyboard::forgetTakenByOthers() {
    size_t end = firstWaiting();
    for (size_t i = 0; i < end; ++i) {
        Item& item = items_[i];
        if (item.state != State::AwaitingRead) continue;
        bool reused = false;
        for (size_t j = i + 1; j < end && !reused; ++j) {
            reused = items_[j].state == State::AwaitingRead && items_[j].slot == item.slot;
        }
        if (reused || !slotLive(item.slot)) drop(item);
    }
}

void SessionKeyboard::wordTaken(uint16_t slot) {
    // The newest item whose word went to that slot (it may still be typing
    // its break codes); words stored before it were taken by others.
    auto waiting = [](const Item& item) {
        return item.stored && !item.taken &&
               (item.state == State::AwaitingRead || item.state == State::Typing);
    };
    auto newest = items_.rbegin() + static_cast<long>(items_.size() - firstWaiting());
    for (auto it = newest; it != items_.rend(); ++it) {
        if (!waiting(*it) || it->slot != slot) continue;
        it->taken = true;
        if (it->state == State::AwaitingRead) it->state = State::Ready;
        for (auto older = it + 1; older != items_.rend(); ++older) {
            if (!waiting(*older)) continue;
            older->lost = true;
            if (older->state == State::AwaitingRead) drop(*older);
        }
        break;
    }
    pump();
}

void SessionKeyboard::setWindowUp(bool up) {
    windowUp_ = up;
    if (!up) forgetTakenByOthers();
    pump();
}

std::string SessionKeyboard::takeReady() {
    pump();
    settle();
    std::string out;
    while (!items_.empty()) {
        Item& front = items_.front();
        if (front.state == State::Ready) {
            out += front.raw;
        } else if (front.state == State::Dropped) {
            --dropped_;
        } else {
            break;
        }
        items_.pop_front();
        if (typedUpTo_ > 0) --typedUpTo_;
    }
    return out;
}

}  // namespace pc
