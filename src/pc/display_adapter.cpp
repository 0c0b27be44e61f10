/*
 * Models a display adapter as a detection routine sees it: names, BIOS answers and port reads
 * follow from one AdapterKind. The CRTC port, fixed by the kind, in turn selects the status port
 * and, in the header, the text segment and mode. Reading the status port has a side effect, as it
 * advances the simulated beam.
 */
#include "pc/display_adapter.h"

#include <array>
#include <utility>

namespace pc {

namespace {
constexpr std::array<std::pair<AdapterKind, std::string_view>, 12> kNames{{
    {AdapterKind::Monochrome, "mda"},
    {AdapterKind::Hercules, "hercules"},
    {AdapterKind::Cga, "cga"},
    {AdapterKind::EgaMono, "ega-mono"},
    {AdapterKind::EgaColor, "ega"},
    {AdapterKind::EgaColorSwitches6, "ega-switches6"},
    {AdapterKind::VgaMonoPort, "vga-mono"},
    {AdapterKind::VgaColorOnMonoPort, "vga-color-on-mono-port"},
    {AdapterKind::VgaColor, "vga"},
    {AdapterKind::VgaMonoOnColorPort, "vga-mono-on-color-port"},
    {AdapterKind::McgaMono, "mcga-mono"},
    {AdapterKind::McgaColor, "mcga"},
}};
}  // namespace

// Names must match exactly, including case; an unknown one gives nullopt.
std::optional<AdapterKind> adapterKindFromName(std::string_view name) {
    for (auto& [kind, n] : kNames) {
        if (n == name) return kind;
    }
    return std::nullopt;
}

std::string_view adapterKindName(AdapterKind kind) {
    for (auto& [k, n] : kNames) {
        if (k == kind) return n;
    }
    return "?";
}

// Port and display colour are separate: VgaColorOnMonoPort answers 3B4h although monochrome() is
// false for it.
uint16_t DisplayAdapter::crtcPort() const {
    switch (kind_) {
        case AdapterKind::Monochrome:
        case AdapterKind::Hercules:
        case AdapterKind::EgaMono:
        case AdapterKind::VgaMonoPort:
        case AdapterKind::VgaColorOnMonoPort:
            return kMonoCrtc;
        default:
            return kColorCrtc;
    }
}

bool DisplayAdapter::monochrome() const {
    switch (kind_) {
        case AdapterKind::Monochrome:
        case AdapterKind::Hercules:
        case AdapterKind::EgaMono:
        case AdapterKind::VgaMonoPort:
        case AdapterKind::VgaMonoOnColorPort:
        case AdapterKind::McgaMono:
            return true;
        default:
            return false;
    }
}

std::optional<uint8_t> DisplayAdapter::displayCombination() const {
    // Codes: 07h VGA with analog monochrome, 08h VGA with analog colour,
    // 0Bh MCGA with analog monochrome, 0Ch MCGA with analog colour.
    switch (kind_) {
        case AdapterKind::VgaMonoPort:
        case AdapterKind::VgaMonoOnColorPort:
            return 0x07;
        case AdapterKind::VgaColor:
        case AdapterKind::VgaColorOnMonoPort:
            return 0x08;
        case AdapterKind::McgaMono:
            return 0x0B;
        case AdapterKind::McgaColor:
            return 0x0C;
        default:
            return std::nullopt;
    }
}

// The first field follows the CRTC port, not the display, so VgaMonoOnColorPort reports 0 there.
std::optional<EgaInformation> DisplayAdapter::egaInformation() const {
    switch (kind_) {
        case AdapterKind::EgaMono:
            return EgaInformation{1, 3, 0, 0x0B};
        case AdapterKind::EgaColor:
            return EgaInformation{0, 3, 0, 0x09};
        case AdapterKind::EgaColorSwitches6:
            return EgaInformation{0, 3, 0, 0x06};
        case AdapterKind::VgaMonoPort:
        case AdapterKind::VgaColorOnMonoPort:
            return EgaInformation{1, 3, 0, 0x09};
        case AdapterKind::VgaColor:
        case AdapterKind::VgaMonoOnColorPort:
            return EgaInformation{0, 3, 0, 0x09};
        default:
            return std::nullopt;
    }
}

uint8_t DisplayAdapter::readPort(uint16_t port) {
    uint16_t crtc = crtcPort();
    // The index is kept whole but selects among 32 registers: index 2Eh reaches register 0Eh,
    // while the index port still reads back 2Eh.
    if (port == crtc + 1) return crtcRegisters_[crtcIndex_ & 31];
    if (port == crtc) return crtcIndex_;
    uint16_t status = crtc == kMonoCrtc ? kMonoStatus : kColorStatus;
    // Any other port, including the status port of the other CRTC address, reads as FFh and leaves
    // the beam where it is.
    if (port != status) return 0xFF;
    // The beam: each read moves on, so every "wait for retrace to start or
    // end" loop ends after a read or two, as it would within microseconds.
    ++statusReads_;
    // Odd reads set the retrace bit and even reads clear it, so a loop waiting for either state
    // soon sees it.
    uint8_t value = (statusReads_ & 1) ? kStatusRetrace : 0;
    // Four of every 64 reads fall in vertical retrace: the first four reads of an EgaColor give
    // 09h, 08h, 09h and 00h.
    if ((statusReads_ & 0x3F) < 4) value |= kStatusVerticalRetrace;
    if (kind_ == AdapterKind::Hercules) {
        // Bit 7 flips every 256 reads, so a detection loop must be ready to poll that often to see
        // a change. The other adapters on the monochrome port keep it clear.
        if (statusReads_ & 0x100) value |= kStatusHerculesVsync;
    } else if (crtc == kMonoCrtc) {
        value |= 0x70;  // an MDA's unused high bits read as a steady pattern
    }
    return value;
}

void DisplayAdapter::writePort(uint16_t port, uint8_t value) {
    uint16_t crtc = crtcPort();
    if (port == crtc) {
        crtcIndex_ = value;
    } else if (port == crtc + 1) {
        crtcRegisters_[crtcIndex_ & 31] = value;
    }
}

}  // namespace pc
