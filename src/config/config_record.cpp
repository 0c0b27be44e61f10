/*
 * Converts between the settings in memory and the 89 bytes of the file. EncodeRecord and
 * DecodeRecord go through the same offsets, so a field added to one has to be added to the other.
 * The fourteen integers take bytes 0 to 27 and the seven texts bytes 28 to 88, with no gap between
 * them. No value is checked for its range, so any 89 bytes decode to something.
 */
#include "config/config_record.h"

#include <algorithm>
#include <string_view>

#include "console/text.h"

namespace nuv {
namespace {

using namespace record_layout;

// Low byte first, whatever the host's byte order: 0x0839 is stored as 39 08, and -1 as FF FF.
void PutInteger(ConfigRecord& record, std::size_t offset, int16_t value) {
    auto bits = static_cast<uint16_t>(value);
    record[offset] = static_cast<uint8_t>(bits & 0xFF);
    record[offset + 1] = static_cast<uint8_t>(bits >> 8);
}

// The two bytes combine as an int, and the cast brings the sign back: FF FF gives 65535, then -1.
int16_t GetInteger(const ConfigRecord& record, std::size_t offset) {
    return static_cast<int16_t>(record[offset] | (record[offset + 1] << 8));
}

// Text longer than its field is cut. The blanks go in first, so a shorter text is padded:
// "NUV.DIR" in the 12 bytes of DirFile is followed by five blanks.
void PutText(ConfigRecord& record, TextField field, std::string_view text) {
    std::size_t length = std::min(text.size(), field.width);
    std::fill_n(record.begin() + field.offset, field.width, uint8_t{' '});
    std::copy_n(text.begin(), length, record.begin() + field.offset);
}

// The field has no terminator, so the view takes its full width and the trim finds the end. A
// field of blanks comes back as an empty string, which PutText turns into blanks again.
std::string GetText(const ConfigRecord& record, TextField field, TextTrim trim) {
    std::string_view text(reinterpret_cast<const char*>(record.data()) + field.offset, field.width);
    return std::string(trim == TextTrim::BlanksAndNuls ? TrimTrailingBlanksAndNuls(text)
                                                       : TrimTrailingBlanks(text));
}

}  // namespace

ConfigRecord EncodeRecord(const Settings& s) {
    ConfigRecord record{};
    PutInteger(record, kColorGeneral, s.ColorGeneral);
    PutInteger(record, kColorHighlight, s.ColorHighlight);
    PutInteger(record, kColorEdit, s.ColorEdit);
    PutInteger(record, kColorHeader, s.ColorHeader);
    PutInteger(record, kColorKeys, s.ColorKeys);
    PutInteger(record, kColorBar, s.ColorBar);
    PutInteger(record, kMatchCase, s.MatchCase);
    PutInteger(record, kReserved1, s.Reserved1);
    PutInteger(record, kLogCall, s.LogCall);
    PutInteger(record, kComPort, s.ComPort);
    PutInteger(record, kToneFreq, s.ToneFreq);
    PutInteger(record, kReserved2, s.Reserved2);
    PutInteger(record, kSysTime, s.SysTime);
    PutInteger(record, kHotKey, s.HotKey);
    PutText(record, kDirFile, s.DirFile);
    PutText(record, kModemInit, s.ModemInit);
    PutText(record, kAccessCode, s.AccessCode);
    PutText(record, kLDistCode, s.LDistCode);
    PutText(record, kDialCommand, s.DialCommand);
    PutText(record, kBaudRate, s.BaudRate);
    PutText(record, kLogType, s.LogType);
    return record;
}

Settings DecodeRecord(const ConfigRecord& record, TextTrim trim) {
    Settings s;
    s.ColorGeneral = GetInteger(record, kColorGeneral);
    s.ColorHighlight = GetInteger(record, kColorHighlight);
    s.ColorEdit = GetInteger(record, kColorEdit);
    s.ColorHeader = GetInteger(record, kColorHeader);
    s.ColorKeys = GetInteger(record, kColorKeys);
    s.ColorBar = GetInteger(record, kColorBar);
    s.MatchCase = GetInteger(record, kMatchCase);
    s.Reserved1 = GetInteger(record, kReserved1);
    s.LogCall = GetInteger(record, kLogCall);
    s.ComPort = GetInteger(record, kComPort);
    s.ToneFreq = GetInteger(record, kToneFreq);
    s.Reserved2 = GetInteger(record, kReserved2);
    s.SysTime = GetInteger(record, kSysTime);
    s.HotKey = GetInteger(record, kHotKey);
    s.DirFile = GetText(record, kDirFile, trim);
    s.ModemInit = GetText(record, kModemInit, trim);
    s.AccessCode = GetText(record, kAccessCode, trim);
    s.LDistCode = GetText(record, kLDistCode, trim);
    s.DialCommand = GetText(record, kDialCommand, trim);
    s.BaudRate = GetText(record, kBaudRate, trim);
    s.LogType = GetText(record, kLogType, trim);
    return s;
}

}  // namespace nuv
