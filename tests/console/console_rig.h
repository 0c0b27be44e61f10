#pragma once

#include <string>

#include "console/screen.h"
#include "pc/backends/scripted_keyboard.h"
#include "pc/bios/bios.h"
#include "pc/bios/bios_data_area.h"
#include "pc/machine.h"
#include "pc/text_screen.h"

namespace nuv::testing {

// A machine with BIOS and scripted keyboard on the virtual clock, and one
// program copy's screen library.
struct ConsoleRig {
    explicit ConsoleRig(pc::AdapterKind adapter = pc::AdapterKind::VgaColor, int rows = 25,
                        int columns = 80)
        : machine({clock, events, speaker, output}, {adapter, rows, columns}) {
        events.addInput(&keyboard);
    }

    pc::TextScreen capture() { return pc::captureScreen(machine); }
    // The cell at 1-based (row, column) of the active page.
    uint16_t cell(int row, int column) { return capture().cell(row - 1, column - 1); }
    std::string text(int row, int column, int length) {
        return capture().text(row, column, length);
    }
    uint32_t ticks() { return machine.memory().read32(pc::bda::linear(pc::bda::kTickCount)); }

    pc::VirtualClock clock{pc::WallTime{1999, 12, 31, 12, 0, 0, 0, 5}};
    pc::VirtualEventLoop events{clock};
    pc::RecordingSpeaker speaker;
    pc::CapturedOutput output;
    pc::Machine machine;
    pc::Bios bios{machine};
    pc::ScriptedKeyboard keyboard{machine.keyboard()};
    Screen screen{machine};
};

}  // namespace nuv::testing
