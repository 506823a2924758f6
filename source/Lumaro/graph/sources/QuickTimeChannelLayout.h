#pragma once
// The QuickTime source's sound layouts: one row per channel layout tag whose upper 16
// bits are 100 to 143 (the lower 16 bits are the channel count), with the WAVE channel
// mask, where left, right, centre and the two surrounds lie among the reordered
// channels, and which input channel each output channel takes. A movie's tag is the
// first row with its stream's channel count and mask that keeps the channel order: the
// decoder hands its frames over in WAVE order already, so a reordering row would swap
// channels (5.0's first row, 109, assumes L R Ls Rs C). A stream of any other layout has
// no tag, and its sound is not offered.
//
// The sound pin offers, at position 0, WAVE_FORMAT_EXTENSIBLE with the row's channels
// and mask for a multichannel output (3 to 8 channels, not forced to stereo), else
// plain 16-bit PCM; a multichannel output offers the plain type at position 1 too.
// Sound is forced to stereo when it has fewer than 2 channels, or 5 or more and the
// speakers are not surround ones.
#include "platform/dshow/core/MediaType.h"

#include <cstddef>
#include <cstdint>

struct QuickTimeLayoutRow {
    WORD channels;
    DWORD mask;
    // Left, right, centre, left surround, right surround; -1 for none.
    signed char roles[5];
    BYTE map[8];
};

// The row of the tag, or null.
const QuickTimeLayoutRow* QuickTimeLayoutRowOf(DWORD tag);
// The tag of the first row with the channel count and WAVE mask that keeps the channel
// order; 0 for none.
DWORD QuickTimeLayoutTagOf(int channels, std::uint64_t mask);

bool QuickTimeForcesStereo(int channels, bool surroundSpeakers);

// The sound pin's type at the position: S_OK, VFW_S_NO_MORE_ITEMS past the end or for a
// tag without a row, E_INVALIDARG for a negative position, E_OUTOFMEMORY.
HRESULT QuickTimeAudioType(DWORD tag, int channels, DWORD rate, bool forceStereo, int position, CMediaType* type);

// Interleaved 16-bit frames of `channels` input channels into the output: each output
// channel takes its mapped input channel, or with `downmix` the first six mapped
// channels are mixed into left and right (centre and surrounds at 0.707, the rest
// left out), saturated. `out` holds frames x (2 or the row's channel count) samples.
void QuickTimeMixFrames(const QuickTimeLayoutRow& row, bool downmix, const std::int16_t* in, int channels,
                        std::size_t frames, std::int16_t* out);
