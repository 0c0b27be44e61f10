#pragma once

#include <array>

#include "console/keyboard.h"

namespace nuv {

// The kinds of field on the form, each with its own editor.
enum class FieldKind { Number, YesNo, List, Code, ModemInit };

// One field of the form, in the order of travel.
struct FormField {
    int row;
    int column;
    int cells;
    FieldKind kind;
};

constexpr int kFieldCount = 16;

namespace field {
constexpr int kGeneral = 1;
constexpr int kHighlight = 2;
constexpr int kEdit = 3;
constexpr int kHeader = 4;
constexpr int kBar = 5;
constexpr int kKeys = 6;
constexpr int kSysTime = 7;
constexpr int kLogCall = 8;
constexpr int kLogType = 9;
constexpr int kToneFreq = 10;
constexpr int kAccessCode = 11;
constexpr int kLDistCode = 12;
constexpr int kComPort = 13;
constexpr int kBaudRate = 14;
constexpr int kDialType = 15;
constexpr int kInitialize = 16;
}  // namespace field

// Rows and columns of each value's first cell, 1-based.
constexpr std::array<FormField, kFieldCount> kFormFields{{
    {17, 18, 3, FieldKind::Number},  // General
    {18, 18, 3, FieldKind::Number},  // Highlight
    {19, 18, 3, FieldKind::Number},  // Edit
    {20, 18, 3, FieldKind::Number},  // Header
    {21, 18, 3, FieldKind::Number},  // Bar
    {22, 18, 3, FieldKind::Number},  // Keys
    {17, 42, 1, FieldKind::YesNo},   // Sys.Time
    {18, 42, 1, FieldKind::YesNo},   // Log Call
    {19, 42, 4, FieldKind::List},    // Log Type
    {20, 42, 4, FieldKind::Number},  // Tone Freq.
    {21, 42, 6, FieldKind::Code},    // Access Code
    {22, 42, 6, FieldKind::Code},    // L.Dist Code
    {17, 67, 5, FieldKind::List},    // Com Port
    {18, 67, 5, FieldKind::List},    // Baud Rate
    {19, 67, 5, FieldKind::List},    // Dial Type
    {21, 53, 25, FieldKind::ModemInit},
}};

constexpr const FormField& FieldAt(int number) {
    return kFormFields[static_cast<std::size_t>(number - 1)];
}

// The keys that end the editors which read keys themselves: the form acts
// on them (travel, the hot-key capture, leaving).
constexpr bool IsFormKey(KeyCode k) {
    return k == key_code::kEnter || k == key_code::kDown || k == key_code::kUp ||
           k == key_code::kF2 || k == key_code::kEsc;
}

constexpr int NextField(int number) {
    return number == kFieldCount ? 1 : number + 1;
}
constexpr int PreviousField(int number) {
    return number == 1 ? kFieldCount : number - 1;
}

}  // namespace nuv
