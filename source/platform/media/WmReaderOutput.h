#pragma once
// One output of the Windows Media reader: an audio or video stream of the file,
// decoded and converted to the format the caller selected. Video is offered as YV12
// (format 0) and bottom-up RGB32 (format 1) of the picture's size; audio as 16-bit PCM
// of the stream's rate, with at most two channels unless discrete output is enabled,
// when it keeps as many channels as the speaker configuration has (up to 8).
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/AudioFrameConverter.h"
#include "platform/dshow/installed/CodecSession.h"
#include "platform/dshow/installed/PictureConverter.h"
#include "platform/mediafile/AvHandles.h"

#include <cstdint>
#include <memory>
#include <vector>

struct WmDecodedSample {
    std::int64_t time = 0;
    std::int64_t duration = 0;
    bool cleanPoint = false;
    std::vector<BYTE> data;
};

class WmReaderOutput {
public:
    // Null for a stream that is neither audio nor video or has no decoder.
    static std::unique_ptr<WmReaderOutput> Create(const AVStream& stream);

    WmReaderOutput(int streamIndex, const CMediaType& compressed, std::unique_ptr<CodecSession> codec);

    int StreamIndex() const { return streamIndex_; }
    bool IsVideo() const { return video_; }
    const std::vector<CMediaType>& Formats() const { return formats_; }
    // The index of the offered format with the type's major type, subtype, format type
    // and format block; -1 for none.
    int FindFormat(const AM_MEDIA_TYPE& type) const;
    // Selects an offered format (format 0 until then). E_INVALIDARG for another type.
    HRESULT Select(const AM_MEDIA_TYPE& type);
    // Audio: whether discrete multichannel output is wanted and the speakers' channels.
    // Rebuilds the offered format and selects it.
    void SetDiscreteOutput(bool enabled);
    void SetSpeakerConfig(DWORD config);
    // The bytes of the largest sample of the selected format.
    DWORD MaxSampleSize() const;

    // Decodes one packet (null: the end of the stream) and appends its samples.
    void Decode(const AVPacket* packet, const AVRational& timeBase, std::vector<WmDecodedSample>& samples);
    // Forgets what the decoder holds, before a new position.
    void Reset();

private:
    void BuildFormats();
    void Convert(const AVFrame& frame, std::vector<WmDecodedSample>& samples);
    void AppendSoundTail(std::vector<WmDecodedSample>& samples);
    std::int64_t SoundDuration(std::size_t bytes) const;

    const int streamIndex_;
    const bool video_;
    const CMediaType compressed_;
    std::unique_ptr<CodecSession> codec_;
    std::vector<CMediaType> formats_;
    CMediaType selected_;
    bool discrete_ = false;
    WORD speakerChannels_ = 2;
    std::unique_ptr<PictureConverter> picture_;
    std::unique_ptr<AudioFrameConverter> audio_;
    AvFramePtr frame_;
    // Where the last sound sample handed out ends.
    std::int64_t soundEnd_ = 0;
};
