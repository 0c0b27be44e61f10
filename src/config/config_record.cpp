#include "config/config_record.h"

#include <algorithm>
#include <string_view>

#include "console/text.h"

namespace nuv {
namespace {

using namespace record_layout;

void putInteger(ConfigRecord& record, std::size_t offset, int16_t value) {
    auto bits = static_cast<uint16_t>(value);
    record[offset] = static_cast<uint8_t>(bits & 0xFF);
    record[offset + 1] = static_cast<uint8_t>(bits >> 8);
}

int16_t getInteger(const ConfigRecord& record, std::size_t offset) {
    return static_cast<int16_t>(record[offset] | (record[offset + 1] << 8));
}

void putText(ConfigRecord& record, TextField field, std::string_view text) {
    std::size_t length = std::min(text.size(), field.width);
    std::fill_n(record.begin() + field.offset, field.width, uint8_t{' '});
    std::copy_n(text.begin(), length, record.begin() + field.offset);
}

std::string getText(const ConfigRecord& record, TextField field, TextTrim trim) {
    std::string_view text(reinterpret_cast<const char*>(record.data()) + field.offset, field.width);
    return std::string(trim == TextTrim::BlanksAndNuls ? TrimTrailingBlanksAndNuls(text)
                                                       : TrimTrailingBlanks(text));
}

}  // namespace

ConfigRecord EncodeRecord(const Settings& s) {
    ConfigRecord record{};
    putInteger(record, kColorGeneral, s.ColorGeneral);
    putInteger(record, kColorHighlight, s.ColorHighlight);
    putInteger(record, kColorEdit, s.ColorEdit);
    putInteger(record, kColorHeader, s.ColorHeader);
    putInteger(record, kColorKeys, s.ColorKeys);
    putInteger(record, kColorBar, s.ColorBar);
    putInteger(record, kMatchCase, s.MatchCase);
    putInteger(record, kReserved1, s.Reserved1);
    putInteger(record, kLogCall, s.LogCall);
    putInteger(record, kComPort, s.ComPort);
    putInteger(record, kToneFreq, s.ToneFreq);
    putInteger(record, kReserved2, s.Reserved2);
    putInteger(record, kSysTime, s.SysTime);
    putInteger(record, kHotKey, s.HotKey);
    putText(record, kDirFile, s.DirFile);
    putText(record, kModemInit, s.ModemInit);
    putText(record, kAccessCode, s.AccessCode);
    putText(record, kLDistCode, s.LDistCode);
    putText(record, kDialCommand, s.DialCommand);
    putText(record, kBaudRate, s.BaudRate);
    putText(record, kLogType, s.LogType);
    return record;
}

Settings DecodeRecord(const ConfigRecord& record, TextTrim trim) {
    Settings s;
    s.ColorGeneral = getInteger(record, kColorGeneral);
    s.ColorHighlight = getInteger(record, kColorHighlight);
    s.ColorEdit = getInteger(record, kColorEdit);
    s.ColorHeader = getInteger(record, kColorHeader);
    s.ColorKeys = getInteger(record, kColorKeys);
    s.ColorBar = getInteger(record, kColorBar);
    s.MatchCase = getInteger(record, kMatchCase);
    s.Reserved1 = getInteger(record, kReserved1);
    s.LogCall = getInteger(record, kLogCall);
    s.ComPort = getInteger(record, kComPort);
    s.ToneFreq = getInteger(record, kToneFreq);
    s.Reserved2 = getInteger(record, kReserved2);
    s.SysTime = getInteger(record, kSysTime);
    s.HotKey = getInteger(record, kHotKey);
    s.DirFile = getText(record, kDirFile, trim);
    s.ModemInit = getText(record, kModemInit, trim);
    s.AccessCode = getText(record, kAccessCode, trim);
    s.LDistCode = getText(record, kLDistCode, trim);
    s.DialCommand = getText(record, kDialCommand, trim);
    s.BaudRate = getText(record, kBaudRate, trim);
    s.LogType = getText(record, kLogType, trim);
    return s;
}

}  // namespace nuv
