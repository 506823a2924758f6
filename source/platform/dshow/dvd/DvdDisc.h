#pragma once
// What the navigator reads from a disc's information files before it plays (through
// libdvdread): the regions the disc refuses, its identity, its parental management
// information, and the picture and first audio stream of its first title set, which
// give the output pins their types. The library's messages go to the media log, never
// to standard error.
#include "platform/com/HResult.h"
#include "platform/dshow/dvd/DvdMediaTypes.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

namespace dvd {

// The disc's parental management: per country, the parental ID masks each player level
// (1 to 8) allows in each title set; per title, its title set and the parental IDs of
// its first program chain (0: no restriction).
struct ParentalCountry {
    std::uint16_t code = 0; // two letters, the first in the high byte
    // [title set][level - 1]; title set 0 is the disc's video manager.
    std::vector<std::array<std::uint16_t, 8>> levelMasks;
};
struct ParentalTitle {
    int titleSet = 0;
    std::uint16_t ids = 0;
};

struct DiscFacts {
    // Bit n set: the disc does not play in region n + 1.
    std::uint8_t excludedRegions = 0;
    std::uint64_t discId = 0;
    VideoShape video;
    AudioCoding audioCoding = AudioCoding::kAc3;
    int audioChannels = 2;
    int audioSampleRate = 48000;
    std::vector<ParentalCountry> parentalCountries;
    // [title - 1]
    std::vector<ParentalTitle> parentalTitles;
};

// E_FAIL when the folder holds no readable VIDEO_TS.IFO.
HRESULT ReadDiscFacts(const std::string& folder, DiscFacts* facts);

// Whether a player of the region (1 to 8; 0 accepts every disc) plays the disc.
bool RegionPlays(std::uint8_t excludedRegions, unsigned region);

// Whether a player of the parental level (1 to 8; 0xFFFFFFFF turns the management off)
// and country plays the title (from 1). A disc without parental management, or
// without an entry for the country, plays every title; so does a title whose program
// chain carries no parental IDs.
bool TitlePlaysAtParentalLevel(const DiscFacts& facts, int title, unsigned long level, const std::uint8_t country[2]);

// The player's region: the per-user, then the machine's DWORD "DvdRegion" of the
// product's key; 0 when neither is set.
unsigned DvdRegionSetting();

// Sends one line of libdvdnav's or libdvdread's to the media log.
void LogDvdLibraryMessage(const char* format, va_list arguments);

} // namespace dvd
