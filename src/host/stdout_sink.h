#pragma once

#include <string_view>

#include "pc/output_sink.h"

namespace pc {

// Writes to the process's own standard output, so redirection works.
class StdoutSink : public OutputSink {
  public:
    void write(std::string_view bytes) override;
};

}  // namespace pc
