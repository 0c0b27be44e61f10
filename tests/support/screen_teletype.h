#pragma once

#include <string_view>

#include "pc/output_sink.h"
#include "pc/machine.h"

namespace nuvtest {

// Standard output that lands on the machine's text screen as DOS puts the
// console there: at the BIOS cursor of the active page, CR, LF and
// backspace obeyed, a wrap after the last column and a scroll at the bottom.
// The characters keep the attributes of the cells they land on.
class ScreenTeletype {
  public:
    explicit ScreenTeletype(pc::Machine& machine) : m_(machine) {}
    void write(std::string_view bytes);

  private:
    pc::Machine& m_;
};

// Passes everything to the captured output and, once a screen is attached,
// to the screen as well.
class TeeOutput : public pc::OutputSink {
  public:
    explicit TeeOutput(pc::OutputSink& first) : first_(first) {}
    void attachScreen(ScreenTeletype* screen) { screen_ = screen; }
    void write(std::string_view bytes) override {
        first_.write(bytes);
        if (screen_) screen_->write(bytes);
    }

  private:
    pc::OutputSink& first_;
    ScreenTeletype* screen_ = nullptr;
};

}  // namespace nuvtest
