#pragma once

#include <string>

#include "console/screen.h"
#include "pc/bios/bios_data_area.h"
#include "pc/text_screen.h"
#include "support/bios_machine.h"
#include "virtual/scripted_keyboard.h"

namespace nuv::testing {

// A machine with BIOS and scripted keyboard on the virtual clock, and one
// program copy's screen library.
struct ConsoleRig : nuvtest::BiosMachine {
    explicit ConsoleRig(pc::AdapterKind adapter = pc::AdapterKind::VgaColor, int rows = 25,
                        int columns = 80)
        : BiosMachine(pc::WallTime{1999, 12, 31, 12, 0, 0, 0, 5}, {adapter, rows, columns}) {
        events.addInput(&keyboard);
    }

    pc::TextScreen capture() { return pc::captureScreen(machine); }
    // The cell at 1-based (row, column) of the active page.
    uint16_t cell(int row, int column) { return capture().cell(row - 1, column - 1); }
    std::string text(int row, int column, int length) {
        return capture().text(row, column, length);
    }
    uint32_t ticks() { return machine.memory().read32(pc::bda::linear(pc::bda::kTickCount)); }

    pc::ScriptedKeyboard keyboard{machine.keyboard()};
    Screen screen{machine};
};

}  // namespace nuv::testing
