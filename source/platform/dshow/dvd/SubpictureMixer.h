#pragma once
// The "DVD Subpicture Mixer": draws the DVD navigator's subpictures (subtitles, menu
// buttons and their highlight) into the decoded pictures. Its pin "SubPicture" takes
// the navigator's subpicture records (DvdSubpictureSamples.h), "Video" takes RGB32
// pictures (bottom-up) of the size the subpicture type gives, and "Output" gives them
// on with the subpicture drawn, as RGB32 of that size. The output can connect before
// the video input (the graph renders the subpicture pin first); it offers the video
// input's type once that is connected.
//
// A subpicture shows from its time (plus its start delay) until its stop time or the
// next unit; units of a stream switched off show only when forced (menus). Inside the
// highlighted button's area the pixels take the highlight's colours and contrasts.
// When the highlight changes while no picture flows (a menu's still picture), the last
// picture since the last flush goes out again with the change drawn into it.
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/InputPin.h"
#include "platform/dshow/core/OutputPin.h"
#include "platform/dshow/dvd/SubpictureDecoder.h"

#include <memory>
#include <optional>
#include <vector>

namespace dvd {

class SubpictureMixer;

class MixerVideoInput : public CBaseInputPin {
public:
    MixerVideoInput(SubpictureMixer& mixer, CriticalSection& lock);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    SubpictureMixer& mixer_;
};

class MixerSubpictureInput : public CBaseInputPin {
public:
    MixerSubpictureInput(SubpictureMixer& mixer, CriticalSection& lock);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT BeginFlush() override;

private:
    SubpictureMixer& mixer_;
};

class MixerOutput : public CBaseOutputPin {
public:
    MixerOutput(SubpictureMixer& mixer, CriticalSection& lock);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

private:
    SubpictureMixer& mixer_;
};

class SubpictureMixer : public CBaseFilter {
public:
    static constexpr CLSID Clsid = MakeGuid("AF860274-D26D-4852-AA77-5FEF466146F2");

    SubpictureMixer();
    ~SubpictureMixer() override;

    int GetPinCount() override { return 3; }
    CBasePin* GetPin(int index) override;

private:
    friend class MixerVideoInput;
    friend class MixerSubpictureInput;
    friend class MixerOutput;

    struct Shown {
        SubpicturePicture picture;
        // Stream times; start kNoTime shows at once, stop kNoTime until the next.
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        bool visible = false;
    };

    bool PictureSize(int* width, int* height) const;
    HRESULT TakeVideo(IMediaSample* sample);
    HRESULT TakeRecord(IMediaSample* sample);
    void ClearSubpicture();
    // A flush: the picture shown before it is not drawn again.
    void ForgetPicture();
    // The flush's end: pictures are kept again.
    void EndForgetting();
    // Under mixLock_: the last picture again, with what changed drawn.
    HRESULT Redraw();
    HRESULT DeliverPicture(const std::vector<std::uint8_t>& picture, const REFERENCE_TIME* start,
                           const REFERENCE_TIME* stop);
    void Draw(std::uint8_t* pixels, REFERENCE_TIME time, bool timed) const;

    CriticalSection filterLock_;
    CriticalSection mixLock_;
    std::unique_ptr<MixerVideoInput> video_;
    std::unique_ptr<MixerSubpictureInput> subpicture_;
    std::unique_ptr<MixerOutput> output_;

    int width_ = 0;
    int height_ = 0;
    SubpictureDecoder decoder_;
    DvdPalette palette_{};
    std::optional<Shown> shown_;
    ButtonHighlight highlight_;
    std::vector<std::uint8_t> lastPicture_;
    // Between the video input's BeginFlush and EndFlush.
    bool videoFlushing_ = false;
};

// Enters the mixer in the class table and in the installed-filter table, for the
// subpicture type alone.
HRESULT RegisterSubpictureMixer();

} // namespace dvd
