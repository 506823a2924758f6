/*
 * Translates FFmpeg codec parameters into DirectShow media types and recovers the codec and its
 * private data from such types. Both directions share one constant table: MediaTypeOfStream takes
 * the row of a codec and passes it to the video or audio builder, which allocates the format
 * block, fills the fixed header and puts the private data behind it. CodecPrivateDataOf undoes
 * that layout with the same offsets, so a change to where a builder puts its bytes needs the
 * matching change there. Nothing is kept between calls; the table and the constants are the only
 * shared data.
 */
#include "platform/dshow/installed/CodecMediaTypes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#include "platform/dshow/core/Codes.h"

namespace {

// The array of five takes exactly four characters and the terminator, so a code of another length
// does not compile.
constexpr GUID Fourcc(const char (&code)[5])
{
    return SubtypeFromCode(MakeFourcc(code));
}

// Row order matters, since both lookups stop at the first match. RowOf finds the AVC1 row for
// H.264, and BuildVideo then picks the subtype from the private data itself. In the other
// direction MP2 stands before MP1, so their shared subtype reads back as MP2. The PCM and text
// rows share subtypes too, which is why CodecOfMediaType settles those types before it searches
// here.
constexpr CodecSubtypeRow kRows[] = {
    {AV_CODEC_ID_MPEG1VIDEO, MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload},
    {AV_CODEC_ID_MPEG2VIDEO, MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO},
    {AV_CODEC_ID_H264, MEDIATYPE_Video, MEDIASUBTYPE_AVC1},
    {AV_CODEC_ID_H264, MEDIATYPE_Video, MEDIASUBTYPE_H264},
    {AV_CODEC_ID_HEVC, MEDIATYPE_Video, Fourcc("HEVC")},
    {AV_CODEC_ID_MPEG4, MEDIATYPE_Video, Fourcc("MP4V")},
    {AV_CODEC_ID_MSMPEG4V1, MEDIATYPE_Video, Fourcc("MPG4")},
    {AV_CODEC_ID_MSMPEG4V2, MEDIATYPE_Video, Fourcc("MP42")},
    {AV_CODEC_ID_MSMPEG4V3, MEDIATYPE_Video, Fourcc("DIV3")},
    {AV_CODEC_ID_H263, MEDIATYPE_Video, Fourcc("H263")},
    {AV_CODEC_ID_FLV1, MEDIATYPE_Video, Fourcc("FLV1")},
    {AV_CODEC_ID_VP6F, MEDIATYPE_Video, Fourcc("VP6F")},
    {AV_CODEC_ID_VP6, MEDIATYPE_Video, Fourcc("VP62")},
    {AV_CODEC_ID_VP6A, MEDIATYPE_Video, Fourcc("VP6A")},
    {AV_CODEC_ID_VP8, MEDIATYPE_Video, Fourcc("VP80")},
    {AV_CODEC_ID_VP9, MEDIATYPE_Video, Fourcc("VP90")},
    {AV_CODEC_ID_AV1, MEDIATYPE_Video, Fourcc("AV01")},
    {AV_CODEC_ID_WMV1, MEDIATYPE_Video, Fourcc("WMV1")},
    {AV_CODEC_ID_WMV2, MEDIATYPE_Video, Fourcc("WMV2")},
    {AV_CODEC_ID_WMV3, MEDIATYPE_Video, Fourcc("WMV3")},
    {AV_CODEC_ID_VC1, MEDIATYPE_Video, Fourcc("WVC1")},
    {AV_CODEC_ID_MJPEG, MEDIATYPE_Video, Fourcc("MJPG")},
    {AV_CODEC_ID_THEORA, MEDIATYPE_Video, Fourcc("THEO")},
    {AV_CODEC_ID_DVVIDEO, MEDIATYPE_Video, Fourcc("dvsd")},
    {AV_CODEC_ID_CINEPAK, MEDIATYPE_Video, Fourcc("cvid")},
    {AV_CODEC_ID_MP3, MEDIATYPE_Audio, SubtypeFromCode(WAVE_FORMAT_MPEGLAYER3)},
    {AV_CODEC_ID_MP2, MEDIATYPE_Audio, SubtypeFromCode(WAVE_FORMAT_MPEG)},
    {AV_CODEC_ID_MP1, MEDIATYPE_Audio, SubtypeFromCode(WAVE_FORMAT_MPEG)},
    {AV_CODEC_ID_AC3, MEDIATYPE_Audio, SubtypeFromCode(WAVE_FORMAT_DOLBY_AC3)},
    {AV_CODEC_ID_DTS, MEDIATYPE_Audio, SubtypeFromCode(WAVE_FORMAT_DTS)},
    {AV_CODEC_ID_AAC, MEDIATYPE_Audio, SubtypeFromCode(WAVE_FORMAT_AAC)},
    {AV_CODEC_ID_WMAV1, MEDIATYPE_Audio, SubtypeFromCode(0x0160)},
    {AV_CODEC_ID_WMAV2, MEDIATYPE_Audio, SubtypeFromCode(0x0161)},
    {AV_CODEC_ID_WMAPRO, MEDIATYPE_Audio, SubtypeFromCode(0x0162)},
    {AV_CODEC_ID_WMALOSSLESS, MEDIATYPE_Audio, SubtypeFromCode(0x0163)},
    {AV_CODEC_ID_FLAC, MEDIATYPE_Audio, SubtypeFromCode(0xF1AC)},
    {AV_CODEC_ID_VORBIS, MEDIATYPE_Audio, SubtypeFromCode(0x674F)},
    {AV_CODEC_ID_OPUS, MEDIATYPE_Audio, SubtypeFromCode(0x704F)},
    {AV_CODEC_ID_ADPCM_MS, MEDIATYPE_Audio, SubtypeFromCode(0x0002)},
    {AV_CODEC_ID_ADPCM_IMA_WAV, MEDIATYPE_Audio, SubtypeFromCode(0x0011)},
    {AV_CODEC_ID_PCM_ALAW, MEDIATYPE_Audio, SubtypeFromCode(0x0006)},
    {AV_CODEC_ID_PCM_MULAW, MEDIATYPE_Audio, SubtypeFromCode(0x0007)},
    {AV_CODEC_ID_PCM_DVD, MEDIATYPE_Audio, MEDIASUBTYPE_DVD_LPCM_AUDIO},
    {AV_CODEC_ID_PCM_U8, MEDIATYPE_Audio, MEDIASUBTYPE_PCM},
    {AV_CODEC_ID_PCM_S16LE, MEDIATYPE_Audio, MEDIASUBTYPE_PCM},
    {AV_CODEC_ID_PCM_S24LE, MEDIATYPE_Audio, MEDIASUBTYPE_PCM},
    {AV_CODEC_ID_PCM_S32LE, MEDIATYPE_Audio, MEDIASUBTYPE_PCM},
    {AV_CODEC_ID_PCM_F32LE, MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT},
    {AV_CODEC_ID_PCM_F64LE, MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT},
    {AV_CODEC_ID_SUBRIP, MEDIATYPE_Text, GUID_NULL},
    {AV_CODEC_ID_TEXT, MEDIATYPE_Text, GUID_NULL},
    {AV_CODEC_ID_WEBVTT, MEDIATYPE_Text, GUID_NULL},
    {AV_CODEC_ID_MOV_TEXT, MEDIATYPE_Text, GUID_NULL},
    {AV_CODEC_ID_ASS, MEDIATYPE_Text, GUID_NULL},
    {AV_CODEC_ID_SSA, MEDIATYPE_Text, GUID_NULL},
};

// The part of biSize that is the header itself; whatever biSize counts beyond it is private data,
// both when written and when read back.
constexpr ULONG kBitmapHeaderBytes = sizeof(BITMAPINFOHEADER);
// The sequence header starts at the placeholder array that ends the structure, not behind the
// structure. Using sizeof as the offset would leave a gap before the data.
constexpr DWORD kMpeg1SequenceHeaderOffset = offsetof(MPEG1VIDEOINFO, bSequenceHeader);
constexpr DWORD kMpeg2SequenceHeaderOffset = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
// REFERENCE_TIME counts units of 100 ns.
constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;

// The returned pointer is into the constant table, so it stays valid; null means that the codec
// has no media type here.
const CodecSubtypeRow* RowOf(AVCodecID codec)
{
    const auto found =
        std::find_if(std::begin(kRows), std::end(kRows), [&](const auto& row) { return row.codec == codec; });
    return found == std::end(kRows) ? nullptr : found;
}

bool IsPcm(AVCodecID codec)
{
    return codec == AV_CODEC_ID_PCM_U8 || codec == AV_CODEC_ID_PCM_S16LE || codec == AV_CODEC_ID_PCM_S24LE
        || codec == AV_CODEC_ID_PCM_S32LE || codec == AV_CODEC_ID_PCM_F32LE || codec == AV_CODEC_ID_PCM_F64LE;
}

// Meant for the codecs IsPcm accepts: the default covers both 32-bit layouts, integer and float,
// and would also answer 32 for an unrelated codec.
int PcmBits(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_PCM_U8:
        return 8;
    case AV_CODEC_ID_PCM_S16LE:
        return 16;
    case AV_CODEC_ID_PCM_S24LE:
        return 24;
    case AV_CODEC_ID_PCM_F64LE:
        return 64;
    default:
        return 32;
    }
}

// FFmpeg's bit rates are signed 64-bit values with 0 for unknown. Negative values become 0 and
// values too large saturate instead of wrapping to a small number.
DWORD ClampDword(std::int64_t value)
{
    return value <= 0 ? 0 : value >= 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<DWORD>(value);
}

// The span borrows the codec's extradata and owns nothing, so it must not outlive the parameters.
// A null pointer or a size of 0 or less gives an empty span.
std::span<const std::uint8_t> PrivateData(const AVCodecParameters& codec)
{
    if (!codec.extradata || codec.extradata_size <= 0)
        return {};
    return {codec.extradata, static_cast<size_t>(codec.extradata_size)};
}

// Reads two bytes without a check, so the caller must have made sure that both exist. The bytes 01
// 2C give 300.
std::uint16_t ReadBigEndian16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

// The parameter sets of an avcC record, each behind its 16-bit length, as the sequence
// header holds them; false for a damaged record.
bool SequenceHeaderFromAvcC(std::span<const std::uint8_t> avcC, std::vector<std::uint8_t>* header, int* lengthSize)
{
    // Seven bytes are the least a record can have: five fixed ones and the two set counts. The
    // first byte is the record's version, 1. The low two bits of the fifth byte hold the length
    // size less one, so FF gives 4.
    if (avcC.size() < 7 || avcC[0] != 1)
        return false;
    *lengthSize = (avcC[4] & 3) + 1;
    size_t at = 5;
    // The first pass reads the sequence parameter sets, the second the picture parameter sets.
    // Bytes after the second list are ignored.
    for (int list = 0; list < 2; ++list) {
        if (at >= avcC.size())
            return false;
        // The sequence set count shares its byte with three reserved bits, so E1 means one set;
        // the picture set count uses its whole byte.
        const int count = list == 0 ? (avcC[at] & 0x1F) : avcC[at];
        ++at;
        for (int index = 0; index < count; ++index) {
            if (at + 2 > avcC.size())
                return false;
            const size_t length = ReadBigEndian16(&avcC[at]);
            // The length comes from the file, so the set must end within the record before it is
            // copied. On failure the sets copied so far stay in the output, and the caller has to
            // discard them.
            if (at + 2 + length > avcC.size())
                return false;
            // The two length bytes are copied along with the set, which already gives the form the
            // sequence header needs. Sets of 25 and 4 bytes add 27 and 6 bytes, 33 in all.
            header->insert(header->end(), avcC.begin() + static_cast<std::ptrdiff_t>(at),
                           avcC.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
            at += 2 + length;
        }
    }
    return true;
}

// The avcC record of the length-prefixed parameter sets; empty without a sequence
// parameter set or for damaged lengths.
std::vector<std::uint8_t> AvcCFromSequenceHeader(std::span<const std::uint8_t> header, int lengthSize)
{
    // These spans point into the header argument; the bytes are copied only when the record is put
    // together below.
    std::vector<std::span<const std::uint8_t>> sequenceSets;
    std::vector<std::span<const std::uint8_t>> pictureSets;
    for (size_t at = 0; at < header.size();) {
        if (at + 2 > header.size())
            return {};
        const size_t length = ReadBigEndian16(&header[at]);
        // A length of 0 is refused because the unit's first byte is read next to learn its type.
        if (length == 0 || at + 2 + length > header.size())
            return {};
        const std::span<const std::uint8_t> unit = header.subspan(at + 2, length);
        // The low five bits of the first byte are the NAL unit type: 7 is a sequence parameter
        // set, 8 a picture parameter set. Units of other types are left out of the record.
        if ((unit[0] & 0x1F) == 7)
            sequenceSets.push_back(unit);
        else if ((unit[0] & 0x1F) == 8)
            pictureSets.push_back(unit);
        at += 2 + length;
    }
    // These limits are those of the record's fields: five bits for the sequence set count, eight
    // for the picture set count, two for the length size less one. The first sequence set needs
    // four bytes because its second to fourth are copied into the record. Having no picture set is
    // accepted and written as a count of 0.
    if (sequenceSets.empty() || sequenceSets.front().size() < 4 || sequenceSets.size() > 31 || pictureSets.size() > 255
        || lengthSize < 1 || lengthSize > 4)
        return {};
    const auto& first = sequenceSets.front();
    // Bytes 1 to 3 of the first sequence set are its profile, compatibility flags and level, which
    // the record repeats. The reserved bits are set to one: a length size of 4 gives FF, and a
    // single sequence set gives E1.
    std::vector<std::uint8_t> avcC = {1,
                                      first[1],
                                      first[2],
                                      first[3],
                                      static_cast<std::uint8_t>(0xFC | (lengthSize - 1)),
                                      static_cast<std::uint8_t>(0xE0 | sequenceSets.size())};
    auto append = [&](const std::vector<std::span<const std::uint8_t>>& units) {
        for (const auto& unit : units) {
            // Writes the length back as big-endian. It fits 16 bits because it was read from a
            // 16-bit field.
            avcC.push_back(static_cast<std::uint8_t>(unit.size() >> 8));
            avcC.push_back(static_cast<std::uint8_t>(unit.size()));
            avcC.insert(avcC.end(), unit.begin(), unit.end());
        }
    };
    append(sequenceSets);
    avcC.push_back(static_cast<std::uint8_t>(pictureSets.size()));
    append(pictureSets);
    return avcC;
}

struct PictureAspect {
    DWORD x;
    DWORD y;
};

// Width and height must be at least 1, which BuildVideo checks first; otherwise the divisor could
// be 0. For 720 x 576 with a sample aspect of 16:15 the products are 11520 and 8640, their divisor
// is 2880 and the result is 4:3. An unknown sample aspect leaves the plain picture size, reduced.
PictureAspect PictureAspectOf(int width, int height, AVRational sampleAspect)
{
    // 64 bits hold the products: a side of at most 16384 times a 32-bit ratio term would overflow
    // an int.
    std::int64_t x = width;
    std::int64_t y = height;
    if (sampleAspect.num > 0 && sampleAspect.den > 0) {
        x *= sampleAspect.num;
        y *= sampleAspect.den;
    }
    const std::int64_t divisor = std::gcd(x, y);
    x /= divisor;
    y /= divisor;
    // Both fit 32 bits once reduced from products of 14-bit sides and 32-bit ratios.
    while (x > 0xFFFFFFFFll || y > 0xFFFFFFFFll) {
        // Both sides are halved together, so the ratio is kept apart from the bits shifted out.
        x >>= 1;
        y >>= 1;
    }
    // Halving can bring the smaller side down to 0; it is raised to 1 so that neither side of the
    // ratio is ever 0.
    return {static_cast<DWORD>(std::max<std::int64_t>(x, 1)), static_cast<DWORD>(std::max<std::int64_t>(y, 1))};
}

// An unknown ratio counts as square, so it does not by itself call for the larger
// VIDEOINFOHEADER2.
bool IsSquare(AVRational sampleAspect)
{
    return sampleAspect.num <= 0 || sampleAspect.den <= 0 || sampleAspect.num == sampleAspect.den;
}

bool IsInterlaced(const AVCodecParameters& codec)
{
    return codec.field_order != AV_FIELD_UNKNOWN && codec.field_order != AV_FIELD_PROGRESSIVE;
}

// A progressive or unknown field order gives 0. AV_FIELD_TT gives A5 in hexadecimal, AV_FIELD_BB
// gives A1, without the first-field bit.
DWORD InterlaceFlags(const AVCodecParameters& codec)
{
    if (!IsInterlaced(codec))
        return 0;
    const bool topFirst = codec.field_order == AV_FIELD_TT || codec.field_order == AV_FIELD_TB;
    return AMINTERLACE_IsInterlaced | (topFirst ? AMINTERLACE_Field1First : 0) | AMINTERLACE_FieldPatBothRegular
        | AMINTERLACE_DisplayModeBobOrWeave;
}

// The duration is the inverse of the rate, rounded down: 30000/1001 gives 333666 units. An unknown
// rate gives 0, for which FrameTimeOf puts in its default when the type is read. The
// multiplication runs in 64 bits because kUnitsPerSecond is a REFERENCE_TIME.
REFERENCE_TIME FrameTime(AVRational frameRate)
{
    if (frameRate.num <= 0 || frameRate.den <= 0)
        return 0;
    return kUnitsPerSecond * frameRate.den / frameRate.num;
}

// The fields VIDEOINFOHEADER and VIDEOINFOHEADER2 share.
template <class Header>
void FillVideoHeader(Header& header, const AVCodecParameters& codec, const StreamShape& shape, DWORD compression)
{
    header.rcSource = {0, 0, codec.width, codec.height};
    header.rcTarget = header.rcSource;
    header.dwBitRate = ClampDword(codec.bit_rate);
    header.AvgTimePerFrame = FrameTime(shape.frameRate);
    BITMAPINFOHEADER& bitmap = header.bmiHeader;
    // Counts the bare header only. BuildVideo adds the private data's length for the formats that
    // carry it directly behind the bitmap header; the MPEG formats leave it as it is and use
    // cbSequenceHeader.
    bitmap.biSize = kBitmapHeaderBytes;
    bitmap.biWidth = codec.width;
    bitmap.biHeight = codec.height;
    bitmap.biPlanes = 1;
    // 24 stands in when the codec gives no usable depth.
    bitmap.biBitCount = static_cast<WORD>(
        codec.bits_per_coded_sample > 0 && codec.bits_per_coded_sample <= 64 ? codec.bits_per_coded_sample : 24);
    bitmap.biCompression = compression;
    // Sized for three bytes a pixel. The largest picture allowed, 16384 x 16384, needs 805306368
    // bytes, which fits a DWORD.
    bitmap.biSizeImage = static_cast<DWORD>(codec.width) * static_cast<DWORD>(codec.height) * 3;
}

template <class Header>
void FillVideoHeader2(Header& header, const AVCodecParameters& codec, const StreamShape& shape, DWORD compression)
{
    FillVideoHeader(header, codec, shape, compression);
    const PictureAspect aspect = PictureAspectOf(codec.width, codec.height, shape.sampleAspect);
    header.dwPictAspectRatioX = aspect.x;
    header.dwPictAspectRatioY = aspect.y;
    header.dwInterlaceFlags = InterlaceFlags(codec);
}

// MPEG-2's bitmap header names no compression; H.264's names its FOURCC.
HRESULT BuildMpeg2Video(const AVCodecParameters& codec, const StreamShape& shape, DWORD compression,
                        std::span<const std::uint8_t> sequenceHeader, DWORD flags, CMediaType* type)
{
    // The cast cannot lose anything: the data is no longer than the codec's private data, which
    // MediaTypeOfStream limits.
    const ULONG length = kMpeg2SequenceHeaderOffset + static_cast<ULONG>(sequenceHeader.size());
    // The block is never smaller than the whole structure, even when the sequence header is empty
    // or shorter than the placeholder, so a reader may treat it as an MPEG2VIDEOINFO.
    BYTE* block = type->AllocFormatBuffer(std::max<ULONG>(length, sizeof(MPEG2VIDEOINFO)));
    if (!block)
        return E_OUTOFMEMORY;
    // Zeroed first, so the fields not set below, such as the start time code, are 0 in the block.
    MPEG2VIDEOINFO info{};
    FillVideoHeader2(info.hdr, codec, shape, compression);
    info.cbSequenceHeader = static_cast<DWORD>(sequenceHeader.size());
    info.dwProfile = codec.profile > 0 ? static_cast<DWORD>(codec.profile) : 0;
    info.dwLevel = codec.level > 0 ? static_cast<DWORD>(codec.level) : 0;
    info.dwFlags = flags;
    // Copies only the fields before the placeholder; the sequence header takes its place.
    std::memcpy(block, &info, kMpeg2SequenceHeaderOffset);
    if (!sequenceHeader.empty())
        std::memcpy(block + kMpeg2SequenceHeaderOffset, sequenceHeader.data(), sequenceHeader.size());
    type->SetFormatType(FORMAT_MPEG2Video);
    return S_OK;
}

HRESULT BuildVideo(const AVCodecParameters& codec, const StreamShape& shape, const CodecSubtypeRow& row,
                   CMediaType* type)
{
    // Checked before anything is computed from the size: the aspect reduction needs sides above 0,
    // and the image size relies on the upper limit.
    if (codec.width < 1 || codec.height < 1 || codec.width > kMaxPictureSide || codec.height > kMaxPictureSide)
        return VFW_E_UNSUPPORTED_STREAM;
    const std::span<const std::uint8_t> data = PrivateData(codec);
    type->SetType(MEDIATYPE_Video);
    type->SetTemporalCompression(TRUE);
    type->SetVariableSize();
    if (codec.codec_id == AV_CODEC_ID_H264) {
        std::vector<std::uint8_t> sequenceHeader;
        int lengthSize = 0;
        // An avcC record begins with its version byte 1, while start-coded data begins with 0.
        // Streams without private data also go the H264 way, with an empty sequence header.
        if (!data.empty() && data[0] == 1) {
            if (!SequenceHeaderFromAvcC(data, &sequenceHeader, &lengthSize))
                return VFW_E_UNSUPPORTED_STREAM;
            type->SetSubtype(MEDIASUBTYPE_AVC1);
            // The length size travels in dwFlags; CodecPrivateDataOf needs it there to rebuild the
            // avcC record.
            return BuildMpeg2Video(codec, shape, MEDIASUBTYPE_AVC1.Data1, sequenceHeader,
                                   static_cast<DWORD>(lengthSize), type);
        }
        type->SetSubtype(MEDIASUBTYPE_H264);
        return BuildMpeg2Video(codec, shape, MEDIASUBTYPE_H264.Data1, data, 0, type);
    }
    type->SetSubtype(row.subtype);
    if (codec.codec_id == AV_CODEC_ID_MPEG2VIDEO)
        return BuildMpeg2Video(codec, shape, 0, data, 0, type);
    if (codec.codec_id == AV_CODEC_ID_MPEG1VIDEO) {
        const ULONG length = kMpeg1SequenceHeaderOffset + static_cast<ULONG>(data.size());
        // As for MPEG-2, the block holds at least the full structure although the data starts at
        // the placeholder.
        BYTE* block = type->AllocFormatBuffer(std::max<ULONG>(length, sizeof(MPEG1VIDEOINFO)));
        if (!block)
            return E_OUTOFMEMORY;
        MPEG1VIDEOINFO info{};
        FillVideoHeader(info.hdr, codec, shape, 0);
        info.cbSequenceHeader = static_cast<DWORD>(data.size());
        std::memcpy(block, &info, kMpeg1SequenceHeaderOffset);
        if (!data.empty())
            std::memcpy(block + kMpeg1SequenceHeaderOffset, data.data(), data.size());
        type->SetFormatType(FORMAT_MPEGVideo);
        return S_OK;
    }
    // VIDEOINFOHEADER has no fields for picture aspect or interlacing, so a stream needing either
    // gets the second form.
    const bool second = !IsSquare(shape.sampleAspect) || IsInterlaced(codec);
    const ULONG headerLength = second ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER);
    BYTE* block = type->AllocFormatBuffer(headerLength + static_cast<ULONG>(data.size()));
    if (!block)
        return E_OUTOFMEMORY;
    if (second) {
        VIDEOINFOHEADER2 info{};
        FillVideoHeader2(info, codec, shape, row.subtype.Data1);
        // biSize tells the reader how much private data follows: with 10 bytes it becomes 50, and
        // CodecPrivateDataOf takes the 40 off again.
        info.bmiHeader.biSize += static_cast<DWORD>(data.size());
        std::memcpy(block, &info, sizeof info);
        type->SetFormatType(FORMAT_VideoInfo2);
    } else {
        VIDEOINFOHEADER info{};
        FillVideoHeader(info, codec, shape, row.subtype.Data1);
        info.bmiHeader.biSize += static_cast<DWORD>(data.size());
        std::memcpy(block, &info, sizeof info);
        type->SetFormatType(FORMAT_VideoInfo);
    }
    // The bitmap header is the last member of both structures, so the end of the structure is
    // where the private data belongs.
    if (!data.empty())
        std::memcpy(block + headerLength, data.data(), data.size());
    return S_OK;
}

// Leaves cbSize alone, so each caller sets it to match what it puts behind the header. A bit rate
// of 128000 gives 16000 bytes a second. The block alignment is kept at 1 or more, as 0 would be no
// usable block size.
void FillWaveHeader(WAVEFORMATEX& wave, WORD tag, const AVCodecParameters& codec)
{
    wave.wFormatTag = tag;
    wave.nChannels = static_cast<WORD>(codec.ch_layout.nb_channels);
    wave.nSamplesPerSec = static_cast<DWORD>(codec.sample_rate);
    wave.nAvgBytesPerSec = ClampDword(codec.bit_rate / 8);
    wave.nBlockAlign = static_cast<WORD>(std::clamp(codec.block_align, 1, 0xFFFF));
    wave.wBitsPerSample = static_cast<WORD>(
        codec.bits_per_coded_sample > 0 && codec.bits_per_coded_sample <= 64 ? codec.bits_per_coded_sample : 0);
}

// Computes the sizes from the codec and the channel count, replacing what FillWaveHeader took from
// the parameters. 16-bit stereo has blocks of 4 bytes and, at 48000 Hz, 192000 bytes a second.
HRESULT BuildPcm(const AVCodecParameters& codec, CMediaType* type)
{
    const int bits = PcmBits(codec.codec_id);
    const WORD tag = codec.codec_id == AV_CODEC_ID_PCM_F32LE || codec.codec_id == AV_CODEC_ID_PCM_F64LE
        ? WAVE_FORMAT_IEEE_FLOAT
        : WAVE_FORMAT_PCM;
    const int channels = codec.ch_layout.nb_channels;
    // Both float layouts have more than 16 bits, so they take the extensible form too and are told
    // apart by SubFormat instead of the format tag.
    const bool extensible = channels > 2 || bits > 16;
    WAVEFORMATEXTENSIBLE wave{};
    FillWaveHeader(wave.Format, extensible ? WAVE_FORMAT_EXTENSIBLE : tag, codec);
    wave.Format.wBitsPerSample = static_cast<WORD>(bits);
    wave.Format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    wave.Format.nAvgBytesPerSec = wave.Format.nBlockAlign * wave.Format.nSamplesPerSec;
    if (extensible) {
        wave.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        wave.Samples.wValidBitsPerSample = static_cast<WORD>(bits);
        // The layout's mask is valid only in native order; other orders leave the mask 0. The low
        // 18 bits are the speaker positions that Windows defines. If a higher bit is cut off, the
        // mask no longer has one speaker per channel and SpeakerMaskOf answers 0.
        wave.dwChannelMask =
            codec.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? static_cast<DWORD>(codec.ch_layout.u.mask & 0x3FFFF) : 0;
        wave.SubFormat = SubtypeFromCode(tag);
    }
    const ULONG length = extensible ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX);
    if (!type->SetFormat(reinterpret_cast<const BYTE*>(&wave), length))
        return E_OUTOFMEMORY;
    // PCM blocks all have one size, so this replaces the variable size BuildAudio set before.
    type->SetSampleSize(wave.Format.nBlockAlign);
    return S_OK;
}

HRESULT BuildAudio(const AVCodecParameters& codec, const CodecSubtypeRow& row, CMediaType* type)
{
    const int channels = codec.ch_layout.nb_channels;
    // Runs before the builders: with at most 64 channels of 64 bits, the PCM block size is at most
    // 512 bytes and fits its WORD.
    if (channels < 1 || channels > 64 || codec.sample_rate < 1)
        return VFW_E_UNSUPPORTED_STREAM;
    type->SetType(MEDIATYPE_Audio);
    type->SetSubtype(row.subtype);
    type->SetFormatType(FORMAT_WaveFormatEx);
    type->SetVariableSize();
    if (IsPcm(codec.codec_id))
        return BuildPcm(codec, type);
    const WORD tag = static_cast<WORD>(row.subtype.Data1);
    if (codec.codec_id == AV_CODEC_ID_MP3) {
        MPEGLAYER3WAVEFORMAT wave{};
        FillWaveHeader(wave.wfx, tag, codec);
        wave.wfx.nBlockAlign = 1;
        wave.wfx.wBitsPerSample = 0;
        // The fields behind WAVEFORMATEX: 30 less 18 bytes, 12.
        wave.wfx.cbSize = sizeof wave - sizeof(WAVEFORMATEX);
        wave.wID = 1;
        wave.fdwFlags = 2;
        // The length of one frame without padding, rounded down: 128000 bits a second at 44100 Hz
        // gives 417 bytes. The result is capped to fit the WORD.
        wave.nBlockSize = static_cast<WORD>(
            std::min<std::int64_t>(codec.sample_rate > 0 ? 144 * codec.bit_rate / codec.sample_rate : 0, 0xFFFF));
        wave.nFramesPerBlock = 1;
        return type->SetFormat(reinterpret_cast<const BYTE*>(&wave), sizeof wave) ? S_OK : E_OUTOFMEMORY;
    }
    if (codec.codec_id == AV_CODEC_ID_MP2 || codec.codec_id == AV_CODEC_ID_MP1) {
        MPEG1WAVEFORMAT wave{};
        FillWaveHeader(wave.wfx, tag, codec);
        wave.wfx.wBitsPerSample = 0;
        wave.wfx.cbSize = sizeof wave - sizeof(WAVEFORMATEX);
        wave.fwHeadLayer = codec.codec_id == AV_CODEC_ID_MP1 ? 1 : 2;
        wave.dwHeadBitrate = ClampDword(codec.bit_rate);
        wave.fwHeadMode = channels == 1 ? 8 : 1;
        wave.wHeadEmphasis = 1;
        return type->SetFormat(reinterpret_cast<const BYTE*>(&wave), sizeof wave) ? S_OK : E_OUTOFMEMORY;
    }
    const std::span<const std::uint8_t> data = PrivateData(codec);
    BYTE* block = type->AllocFormatBuffer(static_cast<ULONG>(sizeof(WAVEFORMATEX) + data.size()));
    if (!block)
        return E_OUTOFMEMORY;
    WAVEFORMATEX wave{};
    FillWaveHeader(wave, tag, codec);
    wave.cbSize = static_cast<WORD>(data.size());
    std::memcpy(block, &wave, sizeof wave);
    if (!data.empty())
        std::memcpy(block + sizeof wave, data.data(), data.size());
    return S_OK;
}

// The offset is tested first, so the subtraction cannot wrap below 0, and comparing the length
// with what remains avoids a sum that could overflow. Lengths read from a format block can
// therefore be passed as they are.
std::vector<std::uint8_t> BytesAt(const AM_MEDIA_TYPE& type, size_t offset, size_t length)
{
    if (!type.pbFormat || offset > type.cbFormat || length > type.cbFormat - offset)
        return {};
    return std::vector<std::uint8_t>(type.pbFormat + offset, type.pbFormat + offset + length);
}

} // namespace

std::span<const CodecSubtypeRow> CodecSubtypeRows()
{
    return kRows;
}

// A refusal at the first check leaves the output untouched. Later failures may leave it partly
// filled, so it may be used only after S_OK.
HRESULT MediaTypeOfStream(const AVCodecParameters& codec, const StreamShape& shape, CMediaType* type)
{
    const CodecSubtypeRow* row = RowOf(codec.codec_id);
    // The limit on the private data also keeps the later sums of header and data lengths within a
    // ULONG.
    if (!row || codec.extradata_size > kMaxCodecPrivateBytes || codec.extradata_size < 0)
        return VFW_E_UNSUPPORTED_STREAM;
    *type = CMediaType();
    if (row->majorType == MEDIATYPE_Video)
        return BuildVideo(codec, shape, *row, type);
    if (row->majorType == MEDIATYPE_Audio)
        return BuildAudio(codec, *row, type);
    // The type does not record which text codec it came from, so CodecOfMediaType answers
    // AV_CODEC_ID_TEXT for each of them.
    type->SetType(MEDIATYPE_Text);
    type->SetSubtype(GUID_NULL);
    type->SetFormatType(FORMAT_None);
    type->SetVariableSize();
    return S_OK;
}

AVCodecID CodecOfMediaType(const AM_MEDIA_TYPE& type)
{
    // The PCM rows share their subtypes, so a table search would give the 8-bit codec for every
    // integer type and the 32-bit one for every float type. The sample size decides instead; the
    // subtype, not the format tag, says whether it is float, which also works for the extensible
    // form.
    if (type.majortype == MEDIATYPE_Audio
        && (type.subtype == MEDIASUBTYPE_PCM || type.subtype == MEDIASUBTYPE_IEEE_FLOAT)) {
        const WAVEFORMATEX* wave = WaveFormatOf(type);
        if (!wave)
            return AV_CODEC_ID_NONE;
        const bool floating = type.subtype == MEDIASUBTYPE_IEEE_FLOAT;
        switch (wave->wBitsPerSample) {
        case 8:
            return floating ? AV_CODEC_ID_NONE : AV_CODEC_ID_PCM_U8;
        case 16:
            return floating ? AV_CODEC_ID_NONE : AV_CODEC_ID_PCM_S16LE;
        case 24:
            return floating ? AV_CODEC_ID_NONE : AV_CODEC_ID_PCM_S24LE;
        case 32:
            return floating ? AV_CODEC_ID_PCM_F32LE : AV_CODEC_ID_PCM_S32LE;
        case 64:
            return floating ? AV_CODEC_ID_PCM_F64LE : AV_CODEC_ID_NONE;
        default:
            return AV_CODEC_ID_NONE;
        }
    }
    if (type.majortype == MEDIATYPE_Text)
        return AV_CODEC_ID_TEXT;
    for (const CodecSubtypeRow& row : kRows) {
        if (row.majorType == type.majortype && row.subtype == type.subtype)
            return row.codec;
    }
    return AV_CODEC_ID_NONE;
}

std::vector<std::uint8_t> CodecPrivateDataOf(const AM_MEDIA_TYPE& type)
{
    if (type.formattype == FORMAT_MPEG2Video) {
        const MPEG2VIDEOINFO* info = Mpeg2VideoInfoOf(type);
        if (!info)
            return {};
        // cbSequenceHeader comes from the block and may claim more than is there; BytesAt then
        // returns nothing.
        std::vector<std::uint8_t> header = BytesAt(type, kMpeg2SequenceHeaderOffset, info->cbSequenceHeader);
        // Only AVC1 stores bare parameter sets, which have to become a record again. An empty
        // header or a length size outside 1 to 4 gives an empty result.
        if (type.subtype == MEDIASUBTYPE_AVC1)
            return AvcCFromSequenceHeader(header, static_cast<int>(info->dwFlags));
        return header;
    }
    if (type.formattype == FORMAT_MPEGVideo) {
        const MPEG1VIDEOINFO* info = Mpeg1VideoInfoOf(type);
        if (!info)
            return {};
        return BytesAt(type, kMpeg1SequenceHeaderOffset, info->cbSequenceHeader);
    }
    if (type.formattype == FORMAT_VideoInfo || type.formattype == FORMAT_VideoInfo2) {
        const BITMAPINFOHEADER* bitmap = BitmapHeaderOf(type);
        if (!bitmap || bitmap->biSize <= kBitmapHeaderBytes)
            return {};
        // Taking the offset from the header's own position serves both formats: the private data
        // begins at byte 88 behind a VIDEOINFOHEADER and at 112 behind a VIDEOINFOHEADER2.
        const size_t offset = reinterpret_cast<const BYTE*>(bitmap) - type.pbFormat + kBitmapHeaderBytes;
        return BytesAt(type, offset, bitmap->biSize - kBitmapHeaderBytes);
    }
    if (type.formattype == FORMAT_WaveFormatEx) {
        const WAVEFORMATEX* wave = WaveFormatOf(type);
        // For these tags the bytes counted by cbSize are further format fields, or for plain PCM
        // nothing a decoder needs, so they must not be handed on as private data.
        if (!wave || wave->wFormatTag == WAVE_FORMAT_MPEGLAYER3 || wave->wFormatTag == WAVE_FORMAT_MPEG
            || wave->wFormatTag == WAVE_FORMAT_EXTENSIBLE || wave->wFormatTag == WAVE_FORMAT_PCM)
            return {};
        return BytesAt(type, sizeof(WAVEFORMATEX), wave->cbSize);
    }
    return {};
}

// The result points into the type's format block and is valid only as long as that block.
const VIDEOINFOHEADER2* PictureHeader2Of(const AM_MEDIA_TYPE& type)
{
    if (const MPEG2VIDEOINFO* mpeg2 = Mpeg2VideoInfoOf(type))
        return &mpeg2->hdr;
    return VideoInfo2Of(type);
}

DWORD SpeakerMaskOf(const AM_MEDIA_TYPE& type)
{
    const WAVEFORMATEXTENSIBLE* extensible = WaveFormatExtensibleOf(type);
    // Six channels with the mask 3F pass, having six bits set; six channels with the mask 3 give
    // 0, as four would have no speaker.
    if (!extensible || std::popcount(extensible->dwChannelMask) != extensible->Format.nChannels)
        return 0;
    return extensible->dwChannelMask;
}

REFERENCE_TIME FrameTimeOf(const AM_MEDIA_TYPE& type)
{
    // A second of 10000000 units divided by 25 frames. It also replaces a negative time, so
    // callers can divide by the result.
    constexpr REFERENCE_TIME kDefaultFrameTime = 400000;
    REFERENCE_TIME time = 0;
    if (const VIDEOINFOHEADER2* header = PictureHeader2Of(type))
        time = header->AvgTimePerFrame;
    else if (const VIDEOINFOHEADER* header1 = VideoInfoOf(type))
        time = header1->AvgTimePerFrame;
    return time > 0 ? time : kDefaultFrameTime;
}
