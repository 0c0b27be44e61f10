#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "config/settings.h"

namespace nuv {

// The one record of NUV.CNF, byte for byte as it lies in the file.
constexpr std::size_t kConfigRecordSize = 89;
using ConfigRecord = std::array<uint8_t, kConfigRecordSize>;

// Offsets and widths of the fields in the record.
namespace record_layout {
constexpr std::size_t kColorGeneral = 0;
constexpr std::size_t kColorHighlight = 2;
constexpr std::size_t kColorEdit = 4;
constexpr std::size_t kColorHeader = 6;
constexpr std::size_t kColorKeys = 8;
constexpr std::size_t kColorBar = 10;
constexpr std::size_t kMatchCase = 12;
constexpr std::size_t kReserved1 = 14;
constexpr std::size_t kLogCall = 16;
constexpr std::size_t kComPort = 18;
constexpr std::size_t kToneFreq = 20;
constexpr std::size_t kReserved2 = 22;
constexpr std::size_t kSysTime = 24;
constexpr std::size_t kHotKey = 26;

struct TextField {
    std::size_t offset;
    std::size_t width;
};
constexpr TextField kDirFile{28, 12};
constexpr TextField kModemInit{40, 25};
constexpr TextField kAccessCode{65, 6};
constexpr TextField kLDistCode{71, 6};
constexpr TextField kDialCommand{77, 4};
constexpr TextField kBaudRate{81, 4};
constexpr TextField kLogType{85, 4};
}  // namespace record_layout

// How text fields are taken from the record: the dialers drop trailing
// blanks and NULs, NUVC only trailing blanks (so NULs it found are written
// back as they were).
enum class TextTrim { BlanksAndNuls, BlanksOnly };

ConfigRecord EncodeRecord(const Settings& settings);
Settings DecodeRecord(const ConfigRecord& record, TextTrim trim);

}  // namespace nuv
