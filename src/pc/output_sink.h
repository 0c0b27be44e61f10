#pragma once

#include <string>
#include <string_view>

namespace pc {

// The machine's standard output (DOS handle 1).
class OutputSink {
  public:
    virtual ~OutputSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

// Writes to the process's own standard output, so redirection works.
class StdoutSink : public OutputSink {
  public:
    void write(std::string_view bytes) override;
};

class CapturedOutput : public OutputSink {
  public:
    void write(std::string_view bytes) override { text_.append(bytes); }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

  private:
    std::string text_;
};

}  // namespace pc
