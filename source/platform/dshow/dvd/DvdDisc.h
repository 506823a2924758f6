#pragma once
// What the navigator reads from a disc's information files before it plays (through
// libdvdread): the regions the disc refuses, its identity, and the picture and first
// audio stream of its first title set, which give the output pins their types. The
// library's messages go to the media log, never to standard error.
#include "platform/com/HResult.h"
#include "platform/dshow/dvd/DvdMediaTypes.h"

#include <cstdarg>
#include <cstdint>
#include <string>

namespace dvd {

struct DiscFacts {
    // Bit n set: the disc does not play in region n + 1.
    std::uint8_t excludedRegions = 0;
    std::uint64_t discId = 0;
    VideoShape video;
    AudioCoding audioCoding = AudioCoding::kAc3;
    int audioChannels = 2;
    int audioSampleRate = 48000;
};

// E_FAIL when the folder holds no readable VIDEO_TS.IFO.
HRESULT ReadDiscFacts(const std::string& folder, DiscFacts* facts);

// Whether a player of the region (1 to 8; 0 accepts every disc) plays the disc.
bool RegionPlays(std::uint8_t excludedRegions, unsigned region);

// The player's region: the per-user, then the machine's DWORD "DvdRegion" of the
// product's key; 0 when neither is set.
unsigned DvdRegionSetting();

// Sends one line of libdvdnav's or libdvdread's to the media log.
void LogDvdLibraryMessage(const char* format, va_list arguments);

} // namespace dvd
