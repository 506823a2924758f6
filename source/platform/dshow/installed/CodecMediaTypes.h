#pragma once
// FFmpeg's codecs as media types, both ways: the demultiplexer describes each stream
// with the type a Windows splitter would offer, and the decoders find the codec and
// its private data again in the type they are offered.
//
// Video: MEDIATYPE_Video with the codec's FOURCC subtype and FORMAT_VideoInfo, or
// FORMAT_VideoInfo2 when the picture's sample aspect is not square or it is
// interlaced (the picture aspect then holds width x SAR : height, reduced); the
// private data follows the bitmap header (biSize counts it). MPEG-2 and H.264 use
// FORMAT_MPEG2Video with the sequence header: MPEG-2's as it stands, H.264's parameter
// sets each behind a 16-bit big-endian length (subtype AVC1, dwFlags the length size
// of the NAL units in the samples) or, for Annex B streams, the raw start-coded bytes
// (subtype H264). MPEG-1 uses FORMAT_MPEGVideo with its sequence header.
// Audio: MEDIATYPE_Audio with the wave-format-tag subtype and FORMAT_WaveFormatEx, the
// private data behind the header (cbSize counts it); MP3 and MPEG audio carry their
// own extra fields instead, PCM above two channels or 16 bits WAVEFORMATEXTENSIBLE.
// Text subtitles: MEDIATYPE_Text with FORMAT_None; the samples are plain text.
//
// Parameters come from the file: a stream whose private data exceeds 64 KiB, whose
// picture is not 1 to 16384 pixels a side, or whose sound has no channels or rate is
// refused rather than typed.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/mediafile/FfmpegLibrary.h"

inline constexpr int kMaxCodecPrivateBytes = 64 * 1024;
inline constexpr int kMaxPictureSide = 16384;

inline constexpr GUID MEDIASUBTYPE_H264 = SubtypeFromCode(MakeFourcc("H264"));
inline constexpr GUID MEDIASUBTYPE_AVC1 = SubtypeFromCode(MakeFourcc("AVC1"));
inline constexpr GUID MEDIASUBTYPE_DVD_LPCM_AUDIO = MakeGuid("E06D8032-DB46-11CF-B4D1-00805F6CBBEA");

inline constexpr WORD WAVE_FORMAT_DOLBY_AC3 = 0x2000;
inline constexpr WORD WAVE_FORMAT_DTS = 0x2001;
inline constexpr WORD WAVE_FORMAT_AAC = 0x00FF;

inline constexpr DWORD AMINTERLACE_IsInterlaced = 0x01;
inline constexpr DWORD AMINTERLACE_Field1First = 0x04;
inline constexpr DWORD AMINTERLACE_FieldPatBothRegular = 0x20;
inline constexpr DWORD AMINTERLACE_DisplayModeBobOrWeave = 0x80;

#pragma pack(push, 1)
struct MPEGLAYER3WAVEFORMAT {
    WAVEFORMATEX wfx;
    WORD wID;
    DWORD fdwFlags;
    WORD nBlockSize;
    WORD nFramesPerBlock;
    WORD nCodecDelay;
};
#pragma pack(pop)
static_assert(sizeof(MPEGLAYER3WAVEFORMAT) == 30);

struct CodecSubtypeRow {
    AVCodecID codec;
    GUID majorType;
    GUID subtype;
};

// One row per codec the demultiplexer types; H.264 has a row for each of its two
// subtypes, PCM one per sample layout.
std::span<const CodecSubtypeRow> CodecSubtypeRows();

// What the type needs beyond the codec's parameters.
struct StreamShape {
    // The sample aspect ratio; 0/x or x/0 for unknown (square).
    AVRational sampleAspect{0, 1};
    // The average frame rate; 0/x for unknown.
    AVRational frameRate{0, 1};
};

// S_OK with the stream's type; VFW_E_UNSUPPORTED_STREAM for a codec without a row or
// parameters out of bounds, E_OUTOFMEMORY.
HRESULT MediaTypeOfStream(const AVCodecParameters& codec, const StreamShape& shape, CMediaType* type);

// The codec of a type built by MediaTypeOfStream (major type and subtype, and for PCM
// the sample size); AV_CODEC_ID_NONE for a type without a row.
AVCodecID CodecOfMediaType(const AM_MEDIA_TYPE& type);

// The codec's private data as FFmpeg wants it (H.264's avcC record rebuilt for AVC1);
// empty when the type carries none or its format block is damaged.
std::vector<std::uint8_t> CodecPrivateDataOf(const AM_MEDIA_TYPE& type);

// The picture header of a video type: VIDEOINFOHEADER2 (also inside MPEG2VIDEOINFO);
// null for other formats.
const VIDEOINFOHEADER2* PictureHeader2Of(const AM_MEDIA_TYPE& type);

// The speaker mask of a WAVEFORMATEXTENSIBLE type when it names one speaker per
// channel; 0 for any other type or mask.
DWORD SpeakerMaskOf(const AM_MEDIA_TYPE& type);

// The frame time of a video type (VIDEOINFOHEADER2 or VIDEOINFOHEADER); 25 frames a
// second when it gives none.
REFERENCE_TIME FrameTimeOf(const AM_MEDIA_TYPE& type);
