#pragma once
// The QuickTime source's audio pin "OutputAudio": the first sound track as 16-bit
// PCM, a tenth of a second per buffer. Its channels are the movie's own, reordered by
// the layout's channel map, or mixed down to stereo when the sound is forced to
// stereo (QuickTimeChannelLayout). A sound of a layout without a tag offers no type.
#include "Lumaro/graph/sources/QuickTimePin.h"
#include "Lumaro/graph/sources/QuickTimeWorker.h"

class QuickTimeAudioPin : public QuickTimePin {
public:
    QuickTimeAudioPin(QuickTimeSource& filter, QuickTimeWorker& worker, REFERENCE_TIME duration, bool forceStereo);

    HRESULT GetMediaType(int position, CMediaType* type) override;
    // Audio of subtype PCM; E_INVALIDARG otherwise.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    // 20 buffers of a tenth of a second, alignment 1; E_FAIL when smaller ones are granted.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;

protected:
    HRESULT SeekWorker(REFERENCE_TIME start) override;

private:
    const bool forceStereo_;
    WORD outputChannels_ = 0;
};
