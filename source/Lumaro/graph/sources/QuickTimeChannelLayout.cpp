/*
 * Maps QuickTime channel layout tags to speaker masks and channel orders, and uses them to offer
 * PCM types and to rearrange or mix samples. The table is the shared base: type offers take the
 * channel count and mask from a row, and mixing takes its map and roles. The map names the input
 * channel for each output channel, while the roles name output channels, so a downmix applies the
 * map first and the roles after it.
 */
#include "Lumaro/graph/sources/QuickTimeChannelLayout.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/PcmFormat.h"

#include <algorithm>
#include <array>

namespace {

// The first and last values are the high word of a tag. The ranges do not overlap, so the order of
// the rows does not affect a lookup.
struct TaggedRow {
    WORD first;
    WORD last;
    QuickTimeLayoutRow row;
};

// Marks a role that no channel fills; it equals no channel index, so the downmix never adds
// anything for it.
constexpr signed char N = -1;

// Rows whose tags share a layout are listed once, with their first and last tag where
// the tags run on; a tag that stands apart has a line of its own.
constexpr std::array<TaggedRow, 34> kRows = {{
    {100, 100, {1, 0x4, {N, N, 0, N, N}, {0}}},
    {101, 106, {2, 0x3, {0, 1, N, N, N}, {0, 1}}},
    {107, 108, {4, 0x33, {0, 1, N, 2, 3}, {0, 1, 2, 3}}},
    {109, 109, {5, 0x37, {0, 1, 2, 3, 4}, {0, 1, 4, 2, 3}}},
    {110, 110, {6, 0x137, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5}}},
    {111, 111, {8, 0x737, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5, 6, 7}}},
    {112, 112, {8, 0x2D033, {0, 1, N, 3, 4}, {0, 1, 2, 3, 4, 5, 6, 7}}},
    {113, 113, {3, 0x7, {0, 1, 2, N, N}, {0, 1, 2}}},
    {115, 115, {3, 0x7, {0, 1, 2, N, N}, {0, 1, 2}}},
    {114, 114, {3, 0x7, {0, 1, 2, N, N}, {1, 2, 0}}},
    {116, 116, {3, 0x7, {0, 1, 2, N, N}, {1, 2, 0}}},
    {117, 117, {5, 0x37, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}}},
    {118, 118, {5, 0x37, {0, 1, 2, 3, 4}, {0, 1, 4, 2, 3}}},
    {138, 139, {5, 0x37, {0, 1, 2, 3, 4}, {0, 1, 4, 2, 3}}},
    {119, 119, {5, 0x37, {0, 1, 2, 3, 4}, {0, 2, 1, 3, 4}}},
    {120, 120, {5, 0x37, {0, 1, 2, 3, 4}, {1, 2, 0, 3, 4}}},
    {140, 140, {5, 0x37, {0, 1, 2, 3, 4}, {1, 2, 0, 3, 4}}},
    {142, 143, {5, 0x37, {0, 1, 2, 3, 4}, {1, 2, 0, 3, 4}}},
    {121, 121, {6, 0x3F, {0, 1, 2, 4, 5}, {0, 1, 2, 3, 4, 5}}},
    {125, 125, {6, 0x3F, {0, 1, 2, 4, 5}, {0, 1, 2, 3, 4, 5}}},
    {127, 127, {6, 0x3F, {0, 1, 2, 4, 5}, {0, 1, 2, 3, 4, 5}}},
    {129, 129, {6, 0x3F, {0, 1, 2, 4, 5}, {0, 1, 2, 3, 4, 5}}},
    {122, 122, {6, 0x3F, {0, 1, 2, 4, 5}, {0, 1, 4, 5, 2, 3}}},
    {123, 123, {6, 0x3F, {0, 1, 2, 4, 5}, {0, 2, 1, 5, 3, 4}}},
    {124, 124, {6, 0x3F, {0, 1, 2, 4, 5}, {1, 2, 0, 5, 3, 4}}},
    {126, 126, {8, 0xFF, {0, 1, 2, 4, 5}, {0, 1, 2, 3, 4, 5, 6, 7}}},
    {128, 128, {8, 0xFF, {0, 1, 2, 4, 5}, {0, 1, 4, 5, 2, 3, 6, 7}}},
    {130, 130, {2, 0x3, {0, 1, N, N, N}, {0, 1}}},
    {131, 131, {4, 0x33, {0, 1, N, 2, 3}, {0, 1, 2, 3}}},
    {132, 133, {3, 0xB, {0, 1, N, N, N}, {0, 1, 2}}},
    {134, 134, {5, 0x3B, {0, 1, N, 2, 3}, {0, 1, 2, 3, 4}}},
    {135, 136, {4, 0xF, {0, 1, 3, N, N}, {0, 1, 2, 3}}},
    {137, 137, {5, 0x3B, {0, 1, N, 2, 3}, {0, 1, 4, 2, 3}}},
    {141, 141, {6, 0x3F, {0, 1, 2, 3, 4}, {1, 2, 0, 5, 3, 4}}},
}};

// The mix weights of the five roles for left and right, as 16-bit fractions.
constexpr int kFull = 0x7FFF;
// About 0.707 of full scale, which halves the power. A centre channel goes to both sides at this
// weight, a surround channel to its own side only.
constexpr int kHalfPower = 23166;
constexpr int kLeftWeight[5] = {kFull, 0, kHalfPower, kHalfPower, 0};
constexpr int kRightWeight[5] = {0, kFull, kHalfPower, 0, kHalfPower};

// Whether each output channel takes the input channel of its own place.
bool KeepsChannelOrder(const QuickTimeLayoutRow& row)
{
    // Map entries past the row's channel count are zero filler and are not compared.
    for (int i = 0; i < row.channels; ++i) {
        if (row.map[i] != i)
            return false;
    }
    return true;
}

std::int16_t Saturate(int value)
{
    // A sum of weighted channels can pass the 16-bit range; 40000 becomes 32767 instead of
    // wrapping to a negative sample.
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

} // namespace

const QuickTimeLayoutRow* QuickTimeLayoutRowOf(DWORD tag)
{
    // The low word is ignored here; QuickTimeLayoutTagOf puts the channel count there.
    const DWORD high = tag >> 16;
    for (const TaggedRow& tagged : kRows) {
        if (high >= tagged.first && high <= tagged.last)
            return &tagged.row;
    }
    return nullptr;
}

DWORD QuickTimeLayoutTagOf(int channels, std::uint64_t mask)
{
    // In tag order, so the lowest tag of a layout wins.
    for (DWORD high = 100; high <= 143; ++high) {
        const QuickTimeLayoutRow* row = QuickTimeLayoutRowOf(high << 16);
        // The order must be unchanged because the caller gives only a count and a mask, which
        // cannot express a reordering. Six channels with mask 0x3F find 121, giving 121 << 16 | 6.
        if (row && row->channels == channels && row->mask == mask && KeepsChannelOrder(*row))
            return high << 16 | static_cast<DWORD>(channels);
    }
    // Zero matches no row, so QuickTimeAudioType offers no type for it.
    return 0;
}

bool QuickTimeForcesStereo(int channels, bool surroundSpeakers)
{
    // Mono is doubled to stereo, and five or more channels are mixed down without surround
    // speakers; two to four channels stay as they are.
    return channels < 2 || (channels >= 5 && !surroundSpeakers);
}

HRESULT QuickTimeAudioType(DWORD tag, int channels, DWORD rate, bool forceStereo, int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    const QuickTimeLayoutRow* row = QuickTimeLayoutRowOf(tag);
    if (!row)
        return VFW_S_NO_MORE_ITEMS;
    // Three to eight unmixed channels get two offers, the extensible type at position 0 and the
    // plain one at position 1. Other sounds get only the plain type, at position 0.
    const bool multichannel = !forceStereo && channels >= 3 && channels <= 8;
    if (position > (multichannel ? 1 : 0))
        return VFW_S_NO_MORE_ITEMS;
    PcmLayout layout;
    layout.bitsPerSample = 16;
    layout.samplesPerSec = rate;
    // Built apart from the caller's type, which stays unchanged when an allocation fails.
    CMediaType made;
    if (multichannel && position == 0) {
        // Three or more channels make the extensible type with the row's mask.
        layout.channels = row->channels;
        layout.channelMask = row->mask;
        if (!MakePcmType(layout, made))
            return E_OUTOFMEMORY;
    } else {
        layout.channels = static_cast<WORD>(forceStereo ? 2 : channels);
        made = CMediaType(MEDIATYPE_Audio);
        made.SetSubtype(MEDIASUBTYPE_PCM);
        made.SetFormatType(FORMAT_WaveFormatEx);
        made.SetSampleSize(layout.BlockAlign());
        const WAVEFORMATEX format = PlainWaveFormat(layout);
        if (!made.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format)))
            return E_OUTOFMEMORY;
    }
    *type = made;
    return S_OK;
}

void QuickTimeMixFrames(const QuickTimeLayoutRow& row, bool downmix, const std::int16_t* in, int channels,
                        std::size_t frames, std::int16_t* out)
{
    const int mapped = std::min<int>(row.channels, channels);
    if (!downmix) {
        for (std::size_t frame = 0; frame < frames; ++frame) {
            // The output has the row's channel count, and a channel that the input lacks is
            // silent. With map {1, 2, 0}, input samples a, b, c come out as b, c, a.
            for (int i = 0; i < row.channels; ++i)
                *out++ = row.map[i] < channels ? in[row.map[i]] : 0;
            in += channels;
        }
        return;
    }
    // No role names an output channel above index 5, so the last two channels of the eight-channel
    // rows are left out of the mix.
    const int gathered = std::min(mapped, 6);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        int left = 0;
        int right = 0;
        for (int i = 0; i < gathered; ++i) {
            const int sample = row.map[i] < channels ? in[row.map[i]] : 0;
            for (int role = 0; role < 5; ++role) {
                // A channel without a role adds nothing, such as index 3 in the rows with roles
                // {0, 1, 2, 4, 5}.
                if (row.roles[role] != i)
                    continue;
                // The weights have 15 fraction bits, so shifting down by 16 and doubling restores
                // the scale, with an even result. A centre sample of 10000 gives 231660000 >> 16 =
                // 3534, then 7068. The product of two 16-bit values fits an int.
                left += (sample * kLeftWeight[role]) >> 16 << 1;
                right += (sample * kRightWeight[role]) >> 16 << 1;
            }
        }
        *out++ = Saturate(left);
        *out++ = Saturate(right);
        in += channels;
    }
}
