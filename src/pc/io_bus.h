#pragma once

#include <cstdint>
#include <vector>

namespace pc {

// A device's handler for a range of I/O ports.
class IoHandler {
  public:
    virtual ~IoHandler() = default;
    virtual uint8_t readPort(uint16_t port) = 0;
    virtual void writePort(uint16_t port, uint8_t value) = 0;
};

// The I/O port bus: each device registers the port ranges it decodes.
// Reads from an unclaimed port float high (FFh); writes to one are lost.
class IoBus {
  public:
    void attach(uint16_t first, uint16_t last, IoHandler& handler);
    void detach(IoHandler& handler);
    uint8_t read(uint16_t port);
    void write(uint16_t port, uint8_t value);
    bool claimed(uint16_t port) const { return find(port) != nullptr; }

  private:
    struct Range {
        uint16_t first, last;
        IoHandler* handler;
    };
    IoHandler* find(uint16_t port) const;
    std::vector<Range> ranges_;
};

}  // namespace pc
