#include "platform/dshow/installed/AudioRendererClock.h"

#include "platform/kernel/Clock.h"

#include <algorithm>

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

AudioRendererClock::AudioRendererClock()
{
    anchorTime_ = last_ = anchorReading_ = SystemTime();
}

AudioRendererClock::~AudioRendererClock()
{
    StopAdviseThread();
}

void AudioRendererClock::UseStream(std::shared_ptr<SoundStream> stream)
{
    std::lock_guard lock(lock_);
    NowLocked();
    stream_ = std::move(stream);
    reanchor_ = true;
}

void AudioRendererClock::SetRunning(bool running)
{
    std::lock_guard lock(lock_);
    NowLocked();
    running_ = running;
}

REFERENCE_TIME AudioRendererClock::NowLocked()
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

DWORD AudioRendererClock::WaitBeforeLocked(REFERENCE_TIME next, REFERENCE_TIME now)
{
    // The stream's position moves on the device's thread: look again soon.
    return static_cast<DWORD>(std::clamp<REFERENCE_TIME>((next - now) / kClockUnitsPerMillisecond, 1, kLongestLookMs));
}
