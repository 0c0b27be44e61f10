#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/io_bus.h"

namespace pc {

// Which display adapter (and display) the machine has. The names follow the
// adapter codes a detection routine reports for them.
enum class AdapterKind {
    Monochrome,  // MDA
    Hercules,    // Hercules monochrome graphics card
    Cga,
    EgaMono,
    EgaColor,
    EgaColorSwitches6,   // EGA in colour mode with switch bits 1 and 2 set
    VgaMonoPort,         // VGA on the monochrome CRTC port, monochrome display
    VgaColorOnMonoPort,  // VGA on the monochrome CRTC port, colour display
    VgaColor,
    VgaMonoOnColorPort,  // VGA reporting a monochrome display on the colour port
    McgaMono,
    McgaColor,
};

std::optional<AdapterKind> adapterKindFromName(std::string_view name);
std::string_view adapterKindName(AdapterKind kind);

// What the video BIOS answers for service 12h, subfunction 10h.
struct EgaInformation {
    uint8_t monochrome;  // BH: 0 colour mode, 1 monochrome mode
    uint8_t memory;      // BL: 0 = 64K ... 3 = 256K
    uint8_t features;    // CH
    uint8_t switches;    // CL
};

// The display adapter's I/O side: CRTC index/data and the status register,
// whose retrace bits move as the beam would (Hercules also toggles bit 7 of
// 3BAh, which is how it is told from a plain monochrome adapter).
class DisplayAdapter : public IoHandler {
  public:
    static constexpr uint16_t kMonoCrtc = 0x3B4;
    static constexpr uint16_t kColorCrtc = 0x3D4;
    static constexpr uint16_t kMonoStatus = 0x3BA;
    static constexpr uint16_t kColorStatus = 0x3DA;
    static constexpr uint8_t kStatusRetrace = 0x01;
    static constexpr uint8_t kStatusVerticalRetrace = 0x08;
    static constexpr uint8_t kStatusHerculesVsync = 0x80;

    explicit DisplayAdapter(AdapterKind kind) : kind_(kind) {}
    AdapterKind kind() const { return kind_; }

    uint16_t crtcPort() const;
    uint16_t textSegment() const { return crtcPort() == kMonoCrtc ? 0xB000 : 0xB800; }
    bool monochrome() const;  // the display shows no colour
    uint8_t textMode() const { return crtcPort() == kMonoCrtc ? 7 : 3; }

    // Display combination code (service 1Ah), or nothing when unsupported.
    std::optional<uint8_t> displayCombination() const;
    std::optional<EgaInformation> egaInformation() const;

    uint8_t readPort(uint16_t port) override;
    void writePort(uint16_t port, uint8_t value) override;

  private:
    AdapterKind kind_;
    uint32_t statusReads_ = 0;
    uint8_t crtcIndex_ = 0;
    uint8_t crtcRegisters_[32] = {};
};

}  // namespace pc
