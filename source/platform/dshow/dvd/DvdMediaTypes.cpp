/*
 * Turns a picture shape or an audio coding into the media type an output pin offers, and reads the
 * picture size back out of a subpicture type. Video and audio are described as FFmpeg codec
 * parameters and converted by MediaTypeOfStream, so both load FFmpeg first and can fail there. The
 * subpicture type is filled in by hand and needs no library.
 */
#include "platform/dshow/dvd/DvdMediaTypes.h"

#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/CodecMediaTypes.h"

namespace dvd {

AVCodecID CodecOfAudio(AudioCoding coding)
{
    switch (coding) {
    case AudioCoding::kAc3:
        return AV_CODEC_ID_AC3;
    case AudioCoding::kMpeg:
        return AV_CODEC_ID_MP2;
    case AudioCoding::kLpcm:
        return AV_CODEC_ID_PCM_DVD;
    case AudioCoding::kDts:
        return AV_CODEC_ID_DTS;
    }
    // Reached by a value that none of the cases names.
    return AV_CODEC_ID_NONE;
}

HRESULT MakeVideoType(const VideoShape& shape, CMediaType* type)
{
    HRESULT hr = LoadFfmpeg();
    if (FAILED(hr))
        return hr;
    AVCodecParameters codec{};
    codec.codec_type = AVMEDIA_TYPE_VIDEO;
    codec.codec_id = AV_CODEC_ID_MPEG2VIDEO;
    codec.width = shape.width;
    codec.height = shape.height;
    codec.field_order = AV_FIELD_UNKNOWN;
    // Example: 720x576 at 4:3 gives 4 * 576 over 3 * 720, 2304:2160 or 16:15; wide gives 9216:6480
    // or 64:45.
    StreamShape stream;
    // The picture's aspect (4:3 or 16:9) over its stored size.
    stream.sampleAspect = {(shape.wide ? 16 : 4) * shape.height, (shape.wide ? 9 : 3) * shape.width};
    stream.frameRate = shape.pal ? AVRational{25, 1} : AVRational{30000, 1001};
    return MediaTypeOfStream(codec, stream, type);
}

HRESULT MakeAudioType(AudioCoding coding, int channels, int sampleRate, CMediaType* type)
{
    HRESULT hr = LoadFfmpeg();
    if (FAILED(hr))
        return hr;
    AVCodecParameters codec{};
    codec.codec_type = AVMEDIA_TYPE_AUDIO;
    codec.codec_id = CodecOfAudio(coding);
    // The layout may own memory, so it is released after the conversion whether that succeeded or
    // not.
    Ffmpeg().av_channel_layout_default(&codec.ch_layout, channels);
    codec.sample_rate = sampleRate;
    codec.bits_per_coded_sample = coding == AudioCoding::kLpcm ? 16 : 0;
    hr = MediaTypeOfStream(codec, {}, type);
    Ffmpeg().av_channel_layout_uninit(&codec.ch_layout);
    return hr;
}

HRESULT MakeSubpictureType(const VideoShape& shape, CMediaType* type)
{
    *type = CMediaType(MEDIATYPE_Video);
    type->SetSubtype(MEDIASUBTYPE_DvdSubpictureRecords);
    type->SetVariableSize();
    type->SetTemporalCompression(FALSE);
    VIDEOINFOHEADER header{};
    // In units of 100 ns: 1/25 s is 400000, and 1001/30000 s rounds to 333667.
    header.AvgTimePerFrame = shape.pal ? 400000 : 333667;
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = shape.width;
    header.bmiHeader.biHeight = shape.height;
    header.bmiHeader.biPlanes = 1;
    type->SetFormatType(FORMAT_VideoInfo);
    return type->SetFormat(reinterpret_cast<const BYTE*>(&header), sizeof header) ? S_OK : E_OUTOFMEMORY;
}

bool IsSubpictureType(const AM_MEDIA_TYPE& type)
{
    return type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_DvdSubpictureRecords;
}

bool SubpicturePictureSize(const AM_MEDIA_TYPE& type, int* width, int* height)
{
    const VIDEOINFOHEADER* header = IsSubpictureType(type) ? VideoInfoOf(type) : nullptr;
    // A negative (top-down) height fails the lower bound too. On false, width and height stay
    // untouched.
    if (!header || header->bmiHeader.biWidth < 1 || header->bmiHeader.biWidth > kMaxPictureSide
        || header->bmiHeader.biHeight < 1 || header->bmiHeader.biHeight > kMaxPictureSide)
        return false;
    *width = static_cast<int>(header->bmiHeader.biWidth);
    *height = static_cast<int>(header->bmiHeader.biHeight);
    return true;
}

} // namespace dvd
