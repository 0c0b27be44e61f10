#include "console/clock_digits.h"
#include "console/clock_text.h"
#include "pc/bios/bios_data_area.h"

namespace nuv {

std::string TimeText(pc::Machine& machine) {
    uint32_t ticks = machine.peek32({pc::bda::kSegment, pc::bda::kTickCount});
    // 5 x 65536 / 59659 hundredths of a second per tick: the timer's own
    // rate of 1,193,180 / 65,536 ticks per second.
    uint64_t hundredths = static_cast<uint64_t>(ticks) * 5 * 65536 / 59659;
    uint64_t seconds = hundredths / 100;
    std::string text = "  :  :  ";
    PutTwoDigits(text, 0, static_cast<int>(seconds / 3600 % 100));
    PutTwoDigits(text, 3, static_cast<int>(seconds / 60 % 60));
    PutTwoDigits(text, 6, static_cast<int>(seconds % 60));
    return text;
}

}  // namespace nuv
