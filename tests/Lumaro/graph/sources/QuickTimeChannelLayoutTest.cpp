// The QuickTime source's sound layouts: which tag a stream's layout gets, the types the
// sound pin offers by speakers, and the channel map and stereo downmix.
#include "Lumaro/graph/sources/QuickTimeChannelLayout.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr DWORD kMonoTag = 100u << 16 | 1;
constexpr DWORD kFivePointOneTag = 121u << 16 | 6;

TEST(QuickTimeChannelLayoutTest, StreamLayoutsFindTheirFirstRow)
{
    const struct {
        int channels;
        std::uint64_t mask;
        DWORD tag;
    } cases[] = {
        {1, 0x4, kMonoTag},
        {2, 0x3, 101u << 16 | 2},
        {6, 0x3F, kFivePointOneTag},
        {6, 0x137, 110u << 16 | 6},
        {3, 0xB, 132u << 16 | 3},
        {5, 0x37, 117u << 16 | 5}, // not 109, whose map reorders frames already in WAVE order
        {6, 0x60F, 0}, // 5.1 with side speakers has no row
        {2, 0x4, 0},
    };
    for (const auto& row : cases)
        EXPECT_EQ(QuickTimeLayoutTagOf(row.channels, row.mask), row.tag) << row.channels << " " << row.mask;
    EXPECT_EQ(QuickTimeLayoutRowOf(99u << 16 | 1), nullptr);
    EXPECT_EQ(QuickTimeLayoutRowOf(144u << 16 | 1), nullptr);
    // Every tag of the range has a row whose map and speakers stay within its channels.
    for (DWORD high = 100; high <= 143; ++high) {
        const QuickTimeLayoutRow* row = QuickTimeLayoutRowOf(high << 16);
        ASSERT_NE(row, nullptr) << high;
        EXPECT_EQ(__builtin_popcount(row->mask), row->channels) << high;
        for (int i = 0; i < row->channels; ++i)
            EXPECT_LT(row->map[i], row->channels) << high;
        for (signed char role : row->roles)
            EXPECT_LT(role, static_cast<int>(row->channels)) << high;
    }
}

// The channels and mask of a pin type (mask 0 for a plain one).
std::pair<WORD, DWORD> Channels(const CMediaType& type)
{
    const WAVEFORMATEXTENSIBLE* extensible = WaveFormatExtensibleOf(type);
    if (extensible)
        return {extensible->Format.nChannels, extensible->dwChannelMask};
    const WAVEFORMATEX* plain = WaveFormatOf(type);
    return {plain ? plain->nChannels : WORD(0), 0};
}

TEST(QuickTimeChannelLayoutTest, SixChannelsOfferTheExtensibleTypeOnlyOnSurroundSpeakers)
{
    const struct {
        const char* what;
        DWORD tag;
        int channels;
        bool surround;
        std::vector<std::pair<WORD, DWORD>> offered;
    } cases[] = {
        {"5.1 on 5.1 speakers", kFivePointOneTag, 6, true, {{6, 0x3F}, {6, 0}}},
        {"5.1 on stereo speakers", kFivePointOneTag, 6, false, {{2, 0}}},
        {"mono on any speakers", kMonoTag, 1, true, {{2, 0}}},
        {"four channels stay four", 107u << 16 | 4, 4, false, {{4, 0x33}, {4, 0}}},
        {"no row, no type", 99u << 16 | 2, 2, true, {}},
    };
    for (const auto& row : cases) {
        std::vector<std::pair<WORD, DWORD>> offered;
        const bool forced = QuickTimeForcesStereo(row.channels, row.surround);
        CMediaType type;
        for (int position = 0; QuickTimeAudioType(row.tag, row.channels, 48000, forced, position, &type) == S_OK;
             ++position) {
            EXPECT_EQ(type.subtype, MEDIASUBTYPE_PCM) << row.what;
            const WAVEFORMATEX* format = WaveFormatOf(type);
            ASSERT_NE(format, nullptr) << row.what;
            EXPECT_EQ(format->wBitsPerSample, 16);
            EXPECT_EQ(format->nSamplesPerSec, 48000u);
            EXPECT_EQ(format->nAvgBytesPerSec, 48000u * format->nBlockAlign);
            offered.push_back(Channels(type));
        }
        EXPECT_EQ(offered, row.offered) << row.what;
    }
    CMediaType type;
    EXPECT_EQ(QuickTimeAudioType(kMonoTag, 1, 48000, true, -1, &type), E_INVALIDARG);
}

TEST(QuickTimeChannelLayoutTest, MapAndDownmixFollowTheRow)
{
    // Mono goes to both sides at 0.707.
    const std::int16_t mono[] = {20000, -20000};
    std::int16_t stereo[4] = {};
    QuickTimeMixFrames(*QuickTimeLayoutRowOf(kMonoTag), true, mono, 1, 2, stereo);
    EXPECT_EQ((std::vector<std::int16_t>(stereo, stereo + 4)),
              (std::vector<std::int16_t>{14138, 14138, -14140, -14140}));

    // 5.1 in WAVE order: L R C LFE Ls Rs; the LFE stays out of the mix.
    const std::int16_t onlyLfe[] = {0, 0, 0, 30000, 0, 0};
    QuickTimeMixFrames(*QuickTimeLayoutRowOf(kFivePointOneTag), true, onlyLfe, 6, 1, stereo);
    EXPECT_EQ(stereo[0], 0);
    EXPECT_EQ(stereo[1], 0);
    const std::int16_t loud[] = {32000, 1000, 32000, 0, 32000, 0};
    QuickTimeMixFrames(*QuickTimeLayoutRowOf(kFivePointOneTag), true, loud, 6, 1, stereo);
    EXPECT_EQ(stereo[0], 32767) << "saturated";
    EXPECT_EQ(stereo[1], 998 + 22622);

    // 5.0 from the decoder passes through in its own order.
    const std::int16_t fivePointZero[] = {10, 11, 12, 13, 14};
    std::int16_t kept[5] = {};
    QuickTimeMixFrames(*QuickTimeLayoutRowOf(QuickTimeLayoutTagOf(5, 0x37)), false, fivePointZero, 5, 1, kept);
    EXPECT_EQ((std::vector<std::int16_t>(kept, kept + 5)), (std::vector<std::int16_t>{10, 11, 12, 13, 14}));

    // Tag 124 reorders: output i takes input map[i].
    const std::int16_t ordered[] = {10, 11, 12, 13, 14, 15};
    std::int16_t mapped[6] = {};
    QuickTimeMixFrames(*QuickTimeLayoutRowOf(124u << 16 | 6), false, ordered, 6, 1, mapped);
    EXPECT_EQ((std::vector<std::int16_t>(mapped, mapped + 6)), (std::vector<std::int16_t>{11, 12, 10, 15, 13, 14}));
}

} // namespace
