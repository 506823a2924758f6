/*
 * Finds an MPEG audio frame header, checks its fields and derives the frame's size, duration and
 * rates from them. The same parsed values then fill the optional frame description and the
 * optional media type, so the two agree. Reserved field values are rejected before they can index
 * the tables.
 */
#include "Lumaro/graph/sources/MpegAudioHeader.h"

#include "platform/dshow/core/Guids.h"

#include <cstring>

namespace {
// kbit/s by [MPEG-1 or not][layer - 1][index]; index 0 is free format, 15 reserved.
constexpr WORD kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
constexpr DWORD kMpeg1Rates[3] = {44100, 48000, 32000};
}

bool ParseMpegAudioHeader(ByteReader& reader, int allowedBytes, bool allowMpeg25, CMediaType* type,
                          MpegAudioFrame* frame)
{
    const LONGLONG start = reader.BitPosition();
    std::uint32_t header = 0;
    bool found = false;
    for (int offset = 0; offset + 4 <= allowedBytes && !found; ++offset) {
        reader.Seek(start + offset);
        if (reader.Remaining() < 4)
            return false;
        header = static_cast<std::uint32_t>(reader.ReadBits(32, true));
        // The twelfth sync bit is also the upper version bit. Requiring 0xFFF therefore leaves
        // only version values 2 and 3, and MPEG-2.5, value 0, is found only by the 11-bit test.
        found = allowMpeg25 ? (header >> 21) == 0x7FF : (header >> 20) == 0xFFF;
    }
    if (!found)
        return false;
    reader.ReadBits(32);
    const unsigned versionBits = (header >> 19) & 3;
    const unsigned layerBits = (header >> 17) & 3;
    const bool protection = (header >> 16) & 1;
    const unsigned bitrateIndex = (header >> 12) & 15;
    const unsigned rateIndex = (header >> 10) & 3;
    const unsigned padding = (header >> 9) & 1;
    const bool privateBit = (header >> 8) & 1;
    const unsigned mode = (header >> 6) & 3;
    const unsigned modeExtension = (header >> 4) & 3;
    const bool copyright = (header >> 3) & 1;
    const bool original = (header >> 2) & 1;
    const unsigned emphasis = header & 3;
    // These checks keep the table lookups below in bounds: layer bits 0 would give layer 4, and
    // rate index 3 lies past the last rate.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || bitrateIndex == 0 || rateIndex == 3
        || emphasis == 2)
        return false;
    MpegAudioFrame parsed;
    parsed.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    parsed.layer = static_cast<int>(4 - layerBits);
    const bool mpeg1 = parsed.version == 1;
    parsed.bitrate = DWORD{kBitrates[mpeg1 ? 0 : 1][parsed.layer - 1][bitrateIndex]} * 1000;
    // MPEG-2 halves the MPEG-1 rate and MPEG-2.5 quarters it: 44100 becomes 22050 or 11025.
    parsed.sampleRate = kMpeg1Rates[rateIndex] / (mpeg1 ? 1 : parsed.version == 2 ? 2 : 4);
    if (parsed.layer == 1) {
        parsed.frameLength = (12 * parsed.bitrate / parsed.sampleRate + padding) * 4;
        parsed.samplesPerFrame = 384;
    } else {
        const bool half = !mpeg1 && parsed.layer == 3;
        // Layer III at 128 kbit/s and 44100 Hz gives 417 bytes, or 418 with padding.
        parsed.frameLength = (half ? 72 : 144) * parsed.bitrate / parsed.sampleRate + padding;
        parsed.samplesPerFrame = half ? 576 : 1152;
    }
    // In 100 ns units; the 64-bit cast comes first because 1152 * 10000000 overflows 32 bits. At
    // 44100 Hz the result is 261224.
    parsed.frameDuration = static_cast<REFERENCE_TIME>(parsed.samplesPerFrame) * 10000000 / parsed.sampleRate;
    parsed.bytesPerSecond = parsed.bitrate / 8;
    // Written only after every check has passed, so a rejected header leaves the caller's frame as
    // it was.
    if (frame)
        *frame = parsed;
    if (!type)
        return true;

    MPEG1WAVEFORMAT format{};
    WAVEFORMATEX& wave = format.wfx;
    wave.nChannels = mode == 3 ? 1 : 2;
    wave.nSamplesPerSec = parsed.sampleRate;
    wave.nAvgBytesPerSec = parsed.bytesPerSecond;
    wave.nBlockAlign = static_cast<WORD>(parsed.frameLength);
    ULONG length = sizeof(WAVEFORMATEX);
    if (parsed.layer == 3) {
        wave.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    } else {
        wave.wFormatTag = WAVE_FORMAT_MPEG;
        wave.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
        // Layer, mode and mode extension become single-bit flags: layer II gives 2, and mode 3,
        // mono, gives 8.
        format.fwHeadLayer = static_cast<WORD>(1 << (parsed.layer - 1));
        format.dwHeadBitrate = parsed.bitrate;
        format.fwHeadMode = static_cast<WORD>(1 << mode);
        format.fwHeadModeExt = static_cast<WORD>(1 << modeExtension);
        format.wHeadEmphasis = static_cast<WORD>(emphasis + 1);
        // The protection bit is inverted because a 0 in the header means that a CRC is present.
        format.fwHeadFlags = static_cast<WORD>((privateBit ? 1 : 0) | (copyright ? 2 : 0) | (original ? 4 : 0)
                                               | (!protection ? 8 : 0) | (mpeg1 ? 0x10 : 0));
        length = sizeof(MPEG1WAVEFORMAT);
    }
    type->SetType(MEDIATYPE_Audio);
    type->SetSubtype(SubtypeFromCode(wave.wFormatTag));
    type->SetFormatType(FORMAT_WaveFormatEx);
    return type->SetFormat(reinterpret_cast<const BYTE*>(&format), length);
}
