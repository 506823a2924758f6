/*
 * Delivers the movie's sound as timed PCM buffers. Type negotiation fixes the output channel
 * count, which the buffer size and every fill depend on. A fill asks the worker for as many frames
 * as the sample holds, mixes them into the sample and stamps it. Seeks and fills pass their
 * arguments and results through the worker's shared fields, so both hold the pin lock around the
 * call.
 */
#include "Lumaro/graph/sources/QuickTimeAudioPin.h"

#include "Lumaro/graph/sources/QuickTimeChannelLayout.h"
#include "Lumaro/graph/sources/QuickTimeSource.h"
#include "platform/dshow/core/Guids.h"

QuickTimeAudioPin::QuickTimeAudioPin(QuickTimeSource& filter, QuickTimeWorker& worker, REFERENCE_TIME duration,
                                     bool forceStereo)
        : QuickTimePin(filter, worker, L"OutputAudio", duration),
          forceStereo_(forceStereo)
{}

HRESULT QuickTimeAudioPin::GetMediaType(int position, CMediaType* type)
{
    const QuickTimeMovieInfo& info = worker_.Info();
    return QuickTimeAudioType(info.layoutTag, info.channels, info.rate, forceStereo_, position, type);
}

HRESULT QuickTimeAudioPin::CheckMediaType(const CMediaType* type)
{
    // The format block is not examined here; SetMediaType does that.
    if (!type || type->majortype != MEDIATYPE_Audio || type->subtype != MEDIASUBTYPE_PCM)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT QuickTimeAudioPin::SetMediaType(const CMediaType* type)
{
    // Only the pin's own channel counts: the movie's, or stereo when mixed down.
    const QuickTimeMovieInfo& info = worker_.Info();
    // The size is checked before the block is read as a WAVEFORMATEX.
    if (type->formattype != FORMAT_WaveFormatEx || !type->pbFormat || type->cbFormat < sizeof(WAVEFORMATEX))
        return E_INVALIDARG;
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    const WORD expected = forceStereo_ ? 2 : static_cast<WORD>(info.channels);
    if (format->nChannels != expected || format->wBitsPerSample != 16 || format->nSamplesPerSec != info.rate)
        return E_INVALIDARG;
    outputChannels_ = expected;
    return CSourceStream::SetMediaType(type);
}

HRESULT QuickTimeAudioPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // Bits per second divided by 80 is bytes per tenth of a second: stereo at 44100 Hz gives
    // 17640.
    const LONG size = static_cast<LONG>(outputChannels_ * worker_.Info().rate * 16 / 80);
    return RequestFixedBuffers(allocator, request, 20, size);
}

HRESULT QuickTimeAudioPin::SeekWorker(REFERENCE_TIME start)
{
    CriticalSectionLock lock(pinLock_);
    // The worker call takes its argument from this field, so it is set first and under the same
    // lock.
    worker_.audioSeekTime = start;
    return worker_.Call(kQuickTimeSeekAudio);
}

HRESULT QuickTimeAudioPin::FillBuffer(IMediaSample* sample)
{
    CriticalSectionLock lock(pinLock_);
    // Ends one unit early, so a remainder of 100 ns left by rounding makes no further buffer.
    // S_FALSE tells the base class that the stream has ended.
    if (position_ + 1 >= stop_)
        return S_FALSE;
    const QuickTimeMovieInfo& info = worker_.Info();
    const QuickTimeLayoutRow* row = QuickTimeLayoutRowOf(info.layoutTag);
    BYTE* buffer = nullptr;
    if (!row || outputChannels_ == 0 || FAILED(sample->GetPointer(&buffer)) || !buffer)
        return E_UNEXPECTED;
    const std::size_t block = static_cast<std::size_t>(outputChannels_) * 2;
    worker_.audioFramesWanted = static_cast<std::size_t>(sample->GetSize()) / block;
    HRESULT hr = worker_.Call(kQuickTimeFillAudio);
    if (hr != S_OK)
        return hr;
    // A start time from the worker replaces the running sum, so rounding errors do not build up; a
    // negative one leaves the sum in force.
    if (worker_.audioOutStart >= 0)
        streamTime_ = worker_.audioOutStart - start_;
    // audioOut counts samples in the movie's channels, not the pin's: 9600 samples of six channels
    // are 1600 frames.
    const std::size_t frames = worker_.audioOut.size() / static_cast<std::size_t>(info.channels);
    QuickTimeMixFrames(*row, forceStereo_, worker_.audioOut.data(), info.channels, frames,
                       reinterpret_cast<std::int16_t*>(buffer));
    const auto bytes = static_cast<LONG>(frames * block);
    sample->SetActualDataLength(bytes);
    const REFERENCE_TIME duration =
        static_cast<REFERENCE_TIME>(bytes) * 10000000 / (static_cast<LONG>(block) * info.rate);
    // Only the stamps are divided by the rate. The running time below stays in movie time, which
    // stop_ is compared with: at rate 2, a buffer of 1000000 units is stamped 500000 long but
    // advances position_ by 1000000.
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(static_cast<double>(streamTime_) / rate_);
    REFERENCE_TIME stop = start + static_cast<REFERENCE_TIME>(static_cast<double>(duration) / rate_);
    sample->SetTime(&start, &stop);
    streamTime_ += duration;
    position_ = streamTime_ + start_;
    sample->SetSyncPoint(TRUE);
    if (TakeDiscontinuity())
        sample->SetDiscontinuity(TRUE);
    return S_OK;
}
