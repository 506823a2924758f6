#include "platform/dshow/installed/AudioRendererClock.h"

#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"

#include <algorithm>
#include <limits>

namespace {
constexpr REFERENCE_TIME kClockUnitsPerSecond = 10000000;
constexpr REFERENCE_TIME kClockUnitsPerMillisecond = 10000;
constexpr DWORD kLongestLookMs = 10;

REFERENCE_TIME SystemTime()
{
    return static_cast<REFERENCE_TIME>(CurrentClock().Now()) * kClockUnitsPerMillisecond;
}

REFERENCE_TIME StreamTime(const SoundStream& stream)
{
    const auto rate = static_cast<REFERENCE_TIME>(stream.DeviceRate());
    const auto frames = static_cast<REFERENCE_TIME>(stream.FramesPlayed());
    return frames / rate * kClockUnitsPerSecond + frames % rate * kClockUnitsPerSecond / rate;
}
} // namespace

AudioRendererClock::AudioRendererClock() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    anchorTime_ = last_ = anchorReading_ = SystemTime();
    HANDLE wake = wake_.Get();
    waker_ = AddClockWaker([wake] { SetEvent(wake); });
}

AudioRendererClock::~AudioRendererClock()
{
    RemoveClockWaker(waker_);
    {
        std::lock_guard lock(lock_);
        exiting_ = true;
    }
    SetEvent(wake_.Get());
    if (thread_)
        WaitForSingleObject(thread_.Get(), INFINITE);
}

void AudioRendererClock::UseStream(std::shared_ptr<SoundStream> stream)
{
    std::lock_guard lock(lock_);
    Now();
    stream_ = std::move(stream);
    reanchor_ = true;
}

void AudioRendererClock::SetRunning(bool running)
{
    std::lock_guard lock(lock_);
    Now();
    running_ = running;
}

REFERENCE_TIME AudioRendererClock::Now()
{
    // The stream leads while it has samples for the device: a stream that ran dry (a
    // gap, the end) must not hold the time back.
    const bool followAudio = running_ && stream_ && stream_->HasPending();
    const REFERENCE_TIME reading = followAudio ? StreamTime(*stream_) : SystemTime();
    // A new source, a new stream, or a process clock replaced by one that reads less.
    if (followAudio != followingAudio_ || reanchor_ || reading < anchorReading_) {
        followingAudio_ = followAudio;
        reanchor_ = false;
        anchorTime_ = last_;
        anchorReading_ = reading;
    }
    last_ = std::max(last_, anchorTime_ + (reading - anchorReading_));
    return last_;
}

HRESULT AudioRendererClock::GetTime(REFERENCE_TIME* time)
{
    if (!time)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *time = Now();
    return S_OK;
}

HRESULT AudioRendererClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HANDLE event,
                                       DWORD_PTR* cookie)
{
    if (!event || !cookie)
        return E_POINTER;
    if (baseTime < 0 || streamTime < 0 || baseTime > std::numeric_limits<REFERENCE_TIME>::max() - streamTime)
        return E_INVALIDARG;
    return AddAdvise({baseTime + streamTime, 0, event}, cookie);
}

HRESULT AudioRendererClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME period, HANDLE semaphore,
                                           DWORD_PTR* cookie)
{
    if (!semaphore || !cookie)
        return E_POINTER;
    if (startTime < 0 || period <= 0)
        return E_INVALIDARG;
    return AddAdvise({startTime, period, semaphore}, cookie);
}

HRESULT AudioRendererClock::AddAdvise(const Advise& advise, DWORD_PTR* cookie)
{
    {
        std::lock_guard lock(lock_);
        if (!wake_)
            return E_OUTOFMEMORY;
        if (!thread_) {
            thread_.Reset(CreateThread(nullptr, 0, &AudioRendererClock::Start, this, 0, nullptr));
            if (!thread_)
                return E_OUTOFMEMORY;
        }
        *cookie = nextCookie_++;
        advises_[*cookie] = advise;
    }
    SetEvent(wake_.Get());
    return S_OK;
}

HRESULT AudioRendererClock::Unadvise(DWORD_PTR cookie)
{
    std::lock_guard lock(lock_);
    return advises_.erase(cookie) ? S_OK : S_FALSE;
}

DWORD AudioRendererClock::Start(void* self)
{
    static_cast<AudioRendererClock*>(self)->Work();
    return 0;
}

void AudioRendererClock::Work()
{
    for (;;) {
        DWORD timeout = INFINITE;
        {
            std::lock_guard lock(lock_);
            if (exiting_)
                return;
            const REFERENCE_TIME now = Now();
            REFERENCE_TIME next = std::numeric_limits<REFERENCE_TIME>::max();
            for (auto it = advises_.begin(); it != advises_.end();) {
                Advise& advise = it->second;
                if (advise.due <= now) {
                    SetEvent(advise.event);
                    if (advise.period == 0) {
                        it = advises_.erase(it);
                        continue;
                    }
                    // One signal per call, however many periods were missed.
                    advise.due += ((now - advise.due) / advise.period + 1) * advise.period;
                }
                next = std::min(next, advise.due);
                ++it;
            }
            // The stream's position moves on the device's thread: look again soon.
            if (next != std::numeric_limits<REFERENCE_TIME>::max())
                timeout = static_cast<DWORD>(
                    std::clamp<REFERENCE_TIME>((next - now) / kClockUnitsPerMillisecond, 1, kLongestLookMs));
        }
        WaitForSingleObject(wake_.Get(), timeout);
    }
}
