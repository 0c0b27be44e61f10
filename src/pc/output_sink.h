#pragma once

#include <string_view>

namespace pc {

// The machine's standard output (DOS handle 1).
class OutputSink {
  public:
    virtual ~OutputSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

}  // namespace pc
