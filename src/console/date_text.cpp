#include "console/clock_digits.h"
#include "console/clock_text.h"

namespace nuv {

std::string DateText(DosServices& dos) {
    DosDate date = dos.date();
    std::string text = "  -  -    ";
    PutTwoDigits(text, 0, date.month);
    PutTwoDigits(text, 3, date.day);
    // The century digits come from the year itself, so years past 2099 read right too.
    PutTwoDigits(text, 6, date.year / 100);
    PutTwoDigits(text, 8, date.year % 100);
    return text;
}

}  // namespace nuv
