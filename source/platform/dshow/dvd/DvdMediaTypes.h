#pragma once
// The types of the DVD navigator's output pins: MPEG-2 video and the audio codings as
// the installed FFmpeg decoders take them (CodecMediaTypes.h), and the subpicture
// stream (DvdSubpictureSamples.h), a video type of its own whose VIDEOINFOHEADER gives
// the picture's size so that the subpicture mixer can offer its output before its video
// input is connected.
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/dvd/DvdPacks.h"
#include "platform/mediafile/FfmpegLibrary.h"

namespace dvd {

inline constexpr GUID MEDIASUBTYPE_DvdSubpictureRecords = MakeGuid("AFFD8ABD-304A-44C6-9038-7C20425723F3");

struct VideoShape {
    int width = 720;
    int height = 576;
    bool wide = false;
    // 25 frames a second, else 30000/1001.
    bool pal = true;
};

// The FFmpeg codec of an audio coding.
AVCodecID CodecOfAudio(AudioCoding coding);

HRESULT MakeVideoType(const VideoShape& shape, CMediaType* type);
HRESULT MakeAudioType(AudioCoding coding, int channels, int sampleRate, CMediaType* type);
HRESULT MakeSubpictureType(const VideoShape& shape, CMediaType* type);
bool IsSubpictureType(const AM_MEDIA_TYPE& type);
// The picture size the subpicture type gives; false for another type.
bool SubpicturePictureSize(const AM_MEDIA_TYPE& type, int* width, int* height);

} // namespace dvd
