/*
 * Plays PCM samples on a sound device, or keeps silent time when none opens. SetMediaType stores
 * the layout, Pause opens the stream for it, DoRenderSample writes whole blocks, and EndOfStream
 * holds its caller until the written sound has played. streamLock_ guards the layout, stream and
 * gain settings; the sample and transport methods copy the stream pointer out under it and then
 * work unlocked, so a long wait does not hold the lock. Stop and BeginFlush raise interruptions_,
 * which ends a wait in EndOfStream.
 */
#include "platform/dshow/installed/DirectSoundRenderer.h"

#include "platform/dshow/core/Codes.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Samples go to the device this long before their time: its queue never runs dry
// between them.
constexpr REFERENCE_TIME kDeviceLead = 5000000;

// Computes the amplitude factor 10^(dB/20): -2000 is -20 dB and gives 0.1, 0 gives 1. From -10000
// down the result is exact silence instead of 0.00001.
float DecibelGain(LONG hundredths)
{
    return hundredths <= -10000 ? 0.0f : static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

} // namespace

DirectSoundRenderer::DirectSoundRenderer() : WithInterfaces(Clsid), audioClock_(MakeComObject<AudioRendererClock>())
{}

DirectSoundRenderer::~DirectSoundRenderer()
{
    // The clock is reference counted and may outlive the renderer, so it must let go of the stream
    // here.
    if (audioClock_)
        audioClock_->UseStream(nullptr);
}

HRESULT DirectSoundRenderer::QueryInterface(REFIID riid, void** object)
{
    if (object && riid == IReferenceClock::Iid && audioClock_)
        return audioClock_->QueryInterface(riid, object);
    return WithInterfaces::QueryInterface(riid, object);
}

HRESULT DirectSoundRenderer::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    const std::optional<PcmLayout> layout = PcmLayoutOf(*type);
    if (!layout)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const bool playable = layout->isFloat ? layout->bitsPerSample == 32 : layout->bitsPerSample <= 16;
    return playable ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT DirectSoundRenderer::SetMediaType(const CMediaType* type)
{
    std::lock_guard hold(streamLock_);
    // An open stream has the old layout, so it is dropped here and unhooked from the clock; the
    // next Pause from the stopped state opens one for the new layout.
    layout_ = PcmLayoutOf(*type);
    stream_.reset();
    audioClock_->UseStream(nullptr);
    return S_OK;
}

// A device that does not open leaves the renderer silent.
void DirectSoundRenderer::OpenDevice()
{
    std::lock_guard hold(streamLock_);
    if (stream_ || !layout_)
        return;
    std::shared_ptr<SoundMixer> mixer = SoundMixer::Open();
    if (!mixer)
        return;
    stream_ = SoundStream::Create(std::move(mixer), PlainWaveFormat(*layout_));
    audioClock_->UseStream(stream_);
}

std::shared_ptr<SoundStream> DirectSoundRenderer::Stream()
{
    // The returned copy keeps the stream alive for the caller even if SetMediaType drops it
    // meanwhile.
    std::lock_guard hold(streamLock_);
    return stream_;
}

bool DirectSoundRenderer::HasDevice()
{
    return Stream() != nullptr;
}

REFERENCE_TIME DirectSoundRenderer::RenderLead()
{
    return Stream() ? kDeviceLead : 0;
}

HRESULT DirectSoundRenderer::DoRenderSample(IMediaSample* sample)
{
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    // A sample without times leaves lastStop_ at the last known end, which WaitForSilentEnd waits
    // for.
    if (SUCCEEDED(sample->GetTime(&start, &stop)))
        lastStop_ = stop;
    std::shared_ptr<SoundStream> stream;
    WORD block = 0;
    {
        std::lock_guard hold(streamLock_);
        stream = stream_;
        block = layout_ ? layout_->BlockAlign() : 0;
    }
    BYTE* bytes = nullptr;
    if (!stream || FAILED(sample->GetPointer(&bytes)) || !bytes)
        return S_OK;
    const LONG length = sample->GetActualDataLength();
    if (length <= 0 || block == 0)
        return S_OK;
    // A trailing part of a block is cut off: with 4-byte blocks, 4098 bytes become 4096, so the
    // channels cannot shift.
    stream->Write(bytes, static_cast<std::size_t>(length) - static_cast<std::size_t>(length) % block);
    return S_OK;
}

HRESULT DirectSoundRenderer::Stop()
{
    // Raised before the base class stops, so a wait in EndOfStream ends at its next poll.
    ++interruptions_;
    lastStop_ = 0;
    HRESULT hr = WithInterfaces::Stop();
    audioClock_->SetRunning(false);
    if (std::shared_ptr<SoundStream> stream = Stream()) {
        stream->SetPlaying(false);
        stream->Clear();
    }
    return hr;
}

HRESULT DirectSoundRenderer::Pause()
{
    // This must run before the base class changes the state, because only the step from stopped to
    // paused opens the device.
    if (IsStopped() && Input().IsConnected())
        OpenDevice();
    audioClock_->SetRunning(false);
    if (std::shared_ptr<SoundStream> stream = Stream()) {
        // Volume and balance set while no stream existed were only stored, so they reach the
        // device here.
        ApplyGains();
        stream->SetPlaying(false);
    }
    return WithInterfaces::Pause();
}

HRESULT DirectSoundRenderer::Run(REFERENCE_TIME start)
{
    HRESULT hr = WithInterfaces::Run(start);
    if (FAILED(hr))
        return hr;
    if (std::shared_ptr<SoundStream> stream = Stream())
        stream->SetPlaying(true);
    audioClock_->SetRunning(true);
    return hr;
}

HRESULT DirectSoundRenderer::EndOfStream()
{
    // Taken before the wait: a stop or flush that begins and ends between two polls still shows as
    // a changed count.
    const unsigned interruptions = interruptions_;
    if (std::shared_ptr<SoundStream> stream = Stream()) {
        stream->Drain();
        // Paused, the samples wait with the device; a stop or flush drops them.
        while (stream->HasPending() && interruptions_ == interruptions)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else {
        WaitForSilentEnd(interruptions);
    }
    if (interruptions_ != interruptions)
        return S_OK;
    return WithInterfaces::EndOfStream();
}

// Without a device the last sample ends when the clock passes its stop time.
void DirectSoundRenderer::WaitForSilentEnd(unsigned interruptions)
{
    ComPtr<IReferenceClock> clock;
    REFERENCE_TIME start = 0;
    {
        CriticalSectionLock lock(StateLock());
        clock = clock_;
        start = StartTime();
    }
    const REFERENCE_TIME stop = lastStop_;
    UniqueHandle due(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    DWORD_PTR cookie = 0;
    // The event fires at start + stop, the last sample's end in clock time. Without a clock or a
    // timed sample since the last stop or flush there is nothing to wait for, and the end is
    // passed on at once.
    if (!clock || !due || stop <= 0 || FAILED(clock->AdviseTime(start, stop, due.Get(), &cookie)))
        return;
    bool ended = false;
    while (!ended && interruptions_ == interruptions)
        ended = WaitForSingleObject(due.Get(), 5) == WAIT_OBJECT_0;
    clock->Unadvise(cookie);
}

HRESULT DirectSoundRenderer::BeginFlush()
{
    ++interruptions_;
    lastStop_ = 0;
    if (std::shared_ptr<SoundStream> stream = Stream())
        stream->Clear();
    return WithInterfaces::BeginFlush();
}

void DirectSoundRenderer::ApplyGains()
{
    std::lock_guard hold(streamLock_);
    if (!stream_)
        return;
    // Balance only weakens the opposite side: 2000 gives left 0.1 and leaves right at 1.
    const float left = balance_ > 0 ? DecibelGain(-balance_) : 1.0f;
    const float right = balance_ < 0 ? DecibelGain(balance_) : 1.0f;
    stream_->SetGains(DecibelGain(volume_), left, right);
}

HRESULT DirectSoundRenderer::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT DirectSoundRenderer::put_Volume(LONG volume)
{
    if (volume < -10000 || volume > 0)
        return E_INVALIDARG;
    {
        // The lock ends with this block because ApplyGains takes the same mutex, which is not
        // recursive.
        std::lock_guard hold(streamLock_);
        volume_ = volume;
    }
    ApplyGains();
    return S_OK;
}

HRESULT DirectSoundRenderer::get_Volume(LONG* volume)
{
    if (!volume)
        return E_POINTER;
    std::lock_guard hold(streamLock_);
    *volume = volume_;
    return S_OK;
}

HRESULT DirectSoundRenderer::put_Balance(LONG balance)
{
    if (balance < -10000 || balance > 10000)
        return E_INVALIDARG;
    {
        std::lock_guard hold(streamLock_);
        balance_ = balance;
    }
    ApplyGains();
    return S_OK;
}

HRESULT DirectSoundRenderer::get_Balance(LONG* balance)
{
    if (!balance)
        return E_POINTER;
    std::lock_guard hold(streamLock_);
    *balance = balance_;
    return S_OK;
}
