/*
 * Keeps a test's script as a queue of strokes and pauses and feeds it to the keyboard controller.
 * The script calls append items and return the object, so they chain. The event loop then asks
 * due() when the front item is ready, and fire() pops it.
 */
#include "virtual/scripted_keyboard.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pc {

namespace {
std::vector<uint8_t> codesForName(std::string_view name) {
    auto key = parseKeyName(name);
    if (!key) {
        std::fprintf(stderr, "ScriptedKeyboard: unknown key name '%.*s'\n",
                     static_cast<int>(name.size()), name.data());
        std::abort();
    }
    return strokeScanCodes(key->first, key->second);
}
}  // namespace

ScriptedKeyboard& ScriptedKeyboard::press(std::string_view keyName) {
    items_.push_back({codesForName(keyName)});
    return *this;
}

ScriptedKeyboard& ScriptedKeyboard::type(std::string_view text) {
    for (char c : text) {
        auto key = keyForCharacter(static_cast<uint8_t>(c));
        if (!key) {
            std::fprintf(stderr, "ScriptedKeyboard: no key types '%c'\n", c);
            std::abort();
        }
        items_.push_back({strokeScanCodes(key->first, key->second)});
    }
    return *this;
}

ScriptedKeyboard& ScriptedKeyboard::pressBiosWord(uint16_t word) {
    auto key = keyForBiosWord(word);
    if (!key) {
        std::fprintf(stderr, "ScriptedKeyboard: no key gives %04X\n", word);
        std::abort();
    }
    items_.push_back({strokeScanCodes(key->first, key->second)});
    return *this;
}

// An empty list acts as a pause of length 0, because due() tells pauses from strokes by their
// missing codes.
ScriptedKeyboard& ScriptedKeyboard::scanCodes(std::vector<uint8_t> codes) {
    items_.push_back({std::move(codes)});
    return *this;
}

ScriptedKeyboard& ScriptedKeyboard::typeAhead(std::string_view keyName) {
    Item item{codesForName(keyName)};
    item.anyWait = true;
    items_.push_back(std::move(item));
    return *this;
}

ScriptedKeyboard& ScriptedKeyboard::wait(Nanos duration) {
    Item item;
    item.waitFor = duration;
    items_.push_back(std::move(item));
    return *this;
}

Nanos ScriptedKeyboard::due(Nanos now, WaitReason reason) {
    if (items_.empty()) return kNever;
    Item& item = items_.front();
    if (item.codes.empty()) {
        // The first key wait starts the pause, and later calls keep that start: a pause of 50
        // begun at 200 is due at 250, even when asked again at 230.
        if (item.startedAt < 0) {
            if (reason != WaitReason::Key) return kNever;
            item.startedAt = now;
        }
        return item.startedAt + item.waitFor;
    }
    // Holds every stroke, typeAhead() ones too, until the controller has handed over the previous
    // codes.
    if (!controller_.idle()) return kNever;
    if (reason == WaitReason::Key || item.anyWait) return now;
    return kNever;
}

void ScriptedKeyboard::fire() {
    if (items_.empty()) return;
    Item item = std::move(items_.front());
    items_.pop_front();
    // A pause has done its work by being popped.
    if (!item.codes.empty()) controller_.enqueue(item.codes);
}

}  // namespace pc
