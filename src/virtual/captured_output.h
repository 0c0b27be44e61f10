#pragma once

#include <string>
#include <string_view>

#include "pc/output_sink.h"

namespace pc {

// Keeps what a program writes to standard output, for tests.
class CapturedOutput : public OutputSink {
  public:
    void write(std::string_view bytes) override { text_.append(bytes); }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

  private:
    std::string text_;
};

}  // namespace pc
