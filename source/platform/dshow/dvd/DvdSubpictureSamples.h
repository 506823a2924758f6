#pragma once
// What the DVD navigator's subpicture pin carries to the subpicture mixer: the disc's
// subpicture units and, in the same stream so that they stay in order with them, the
// colour table of the program chain and the highlighted menu button. Each sample is one
// record: a kind byte, then its body.
//
//   kUnit:      flags byte (kUnitShown: the stream is switched on; otherwise only forced
//               units show), then one whole subpicture unit as the disc holds it.
//   kPalette:   16 colours, each a little-endian 32-bit 0x00YYCrCb word.
//   kHighlight: the button number (little-endian 32 bits, 0 for none), the area's left,
//               top, right and bottom (16 bits each, inclusive) and the highlight's
//               colours (32 bits: colour indexes in bits 16-31, contrasts in bits 0-15,
//               four bits a pixel value).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace dvd {

enum class SubpictureRecord : std::uint8_t { kUnit = 1, kPalette = 2, kHighlight = 3 };

inline constexpr std::uint8_t kUnitShown = 1;

struct ButtonHighlight {
    std::uint32_t button = 0;
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t right = 0;
    std::uint16_t bottom = 0;
    std::uint32_t colours = 0;

    bool operator==(const ButtonHighlight&) const = default;
};

using DvdPalette = std::array<std::uint32_t, 16>;

std::vector<std::uint8_t> UnitRecord(std::span<const std::uint8_t> unit, bool shown);
std::vector<std::uint8_t> PaletteRecord(const DvdPalette& palette);
std::vector<std::uint8_t> HighlightRecord(const ButtonHighlight& highlight);

// The parts of a record; false for a record too short for its kind or of no kind.
bool ReadPaletteRecord(std::span<const std::uint8_t> record, DvdPalette* palette);
bool ReadHighlightRecord(std::span<const std::uint8_t> record, ButtonHighlight* highlight);

// The colour of a 0x00YYCrCb word as 0x00RRGGBB.
std::uint32_t RgbOfYCrCb(std::uint32_t ycrcb);

} // namespace dvd
