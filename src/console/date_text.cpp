#include "console/clock_digits.h"
#include "console/clock_text.h"

namespace nuv {

std::string DateText(DosServices& dos) {
    DosDate date = dos.date();
    std::string text = "  -  -    ";
    putTwoDigits(text, 0, date.month);
    putTwoDigits(text, 3, date.day);
    // The century digits come from the year itself, so years past 2099 read right too.
    putTwoDigits(text, 6, date.year / 100);
    putTwoDigits(text, 8, date.year % 100);
    return text;
}

}  // namespace nuv
