/*
 * Collects PCM from arriving samples into a fixed block and calls a consumer when the block is
 * full. Start installs the consumer, the delivering thread then works through DoRenderSample, and
 * another thread blocks in Wait until the consumer's final result is signalled through finished_.
 * lock_ covers block, consumer and result; ended_ is atomic because Wait reads it without the
 * lock.
 */
#include "Lumaro/graph/filters/InternalAudioRenderer.h"

#include "Lumaro/graph/filters/FilterCreation.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/PcmFormat.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Short slices let Wait notice the end of the stream within about a second; together they allow 30
// seconds.
constexpr DWORD kTapWaitSlice = 1000;
constexpr int kTapWaitSlices = 30;
// The one sound the renderer takes: 16-bit stereo PCM at 44.1 kHz.
constexpr WORD kTakenBits = 16;
constexpr WORD kTakenChannels = 2;
constexpr DWORD kTakenRate = 44100;
}

InternalAudioRenderer::InternalAudioRenderer()
        : WithInterfaces(Clsid),
          finished_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{}

HRESULT InternalAudioRenderer::CheckMediaType(const CMediaType* type)
{
    if (type->majortype != MEDIATYPE_Audio || type->subtype != MEDIASUBTYPE_PCM
        || type->formattype != FORMAT_WaveFormatEx)
        return E_FAIL;
    const WAVEFORMATEX* format = WaveFormatOf(*type);
    if (!format || format->nChannels != kTakenChannels || format->nSamplesPerSec != kTakenRate
        || format->wBitsPerSample != kTakenBits)
        return E_FAIL;
    return S_OK;
}

HRESULT InternalAudioRenderer::GetMediaType(int position, CMediaType* type)
{
    if (!type)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    PcmLayout layout;
    layout.bitsPerSample = kTakenBits;
    layout.channels = kTakenChannels;
    layout.samplesPerSec = kTakenRate;
    return MakePcmType(layout, *type) ? S_OK : E_OUTOFMEMORY;
}

HRESULT InternalAudioRenderer::Start(DWORD blockSize, AudioTapConsumer* consumer)
{
    CriticalSectionLock lock(lock_);
    try {
        block_.assign(blockSize, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    filled_ = 0;
    lastResult_ = 0;
    consumer_ = consumer;
    return S_OK;
}

HRESULT InternalAudioRenderer::Wait()
{
    for (int slice = 0; slice < kTapWaitSlices; ++slice) {
        if (WaitForSingleObject(finished_.Get(), kTapWaitSlice) == WAIT_OBJECT_0) {
            CriticalSectionLock lock(lock_);
            // Holds the zero or negative value with which the consumer stopped: 0 reads as S_OK, a
            // negative one as a failure code.
            return lastResult_;
        }
        if (ended_)
            break;
    }
    return E_FAIL;
}

HRESULT InternalAudioRenderer::DoRenderSample(IMediaSample* sample)
{
    CriticalSectionLock lock(lock_);
    // The test for an empty block matters: with size 0 the loop below would take no bytes and make
    // no progress.
    if (!consumer_ || block_.empty())
        return S_OK;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data)
        return S_OK;
    size_t left = static_cast<size_t>(std::max<LONG>(sample->GetActualDataLength(), 0));
    while (left > 0) {
        // With a block of 4096 holding 3000 bytes, a sample of 2000 first gives 1096 to complete
        // it and then leaves 904 in the next one.
        const size_t taken = std::min(left, block_.size() - filled_);
        std::memcpy(block_.data() + filled_, data, taken);
        filled_ += taken;
        data += taken;
        left -= taken;
        if (filled_ < block_.size())
            break;
        filled_ = 0;
        // Runs with lock_ held, and the next block overwrites the same buffer, so the consumer
        // must copy what it wants to keep.
        const LONG result = consumer_->OnBlock(block_.data(), static_cast<DWORD>(block_.size()));
        if (result <= 0) {
            lastResult_ = result;
            consumer_ = nullptr;
            SetEvent(finished_.Get());
            break;
        }
    }
    return S_OK;
}

HRESULT InternalAudioRenderer::EndOfStream()
{
    ended_ = true;
    return CBaseRenderer::EndOfStream();
}

HRESULT InternalAudioRenderer::BeginFlush()
{
    // A flush may belong to a seek back from the end, so a later Wait must not give up on the old
    // flag.
    ended_ = false;
    return CBaseRenderer::BeginFlush();
}

HRESULT InternalAudioRenderer::Stop()
{
    ended_ = false;
    return CBaseRenderer::Stop();
}

ComPtr<InternalAudioRenderer> CreateInternalAudioRenderer(IUnknown* outer, HRESULT* hr)
{
    return CreateOwnFilter<InternalAudioRenderer>(outer, hr);
}
