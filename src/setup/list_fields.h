#pragma once

#include <cstdint>
#include <string>

#include "setup/setup.h"

namespace nuv {

// One Space press in each list field. Values outside a list stay as they are.
std::string NextLogType(const std::string& logType);
int16_t NextComPort(int16_t comPort);
std::string NextBaudRate(const std::string& baudRate);
std::string NextDialCommand(const std::string& dialCommand);

// What each list field shows for its value.
std::string ComPortText(int16_t comPort);
std::string BaudRateText(const std::string& baudRate);  // the text and one blank
std::string DialTypeText(const std::string& dialCommand);

// The list field's text for the current settings (fields 9, 13, 14, 15).
std::string ListFieldText(const Settings& settings, int field);

// Space steps the value, other keys are ignored, until Enter, Down, Up, F2
// or Esc, which is left in setup.lastKey.
void EditListField(Setup& setup, int field);

}  // namespace nuv
