// Playback control of an open graph: run and pause, the fast, reverse and slow rate
// cycles, the speed status, skips and seeks, and the position and duration as numbers
// and as time text.
#include "Lumaro/graph/MediaGraph.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"

#include <chrono>
#include <thread>

namespace {

constexpr std::int64_t kUnitsPerSecond = 10000000;

std::wstring TwoDigits(std::int64_t value)
{
    return (value < 10 ? L"0" : L"") + std::to_wstring(value);
}

} // namespace

std::wstring FormatSeconds(std::int64_t seconds)
{
    return TwoDigits(seconds / 3600) + L":" + TwoDigits(seconds / 60 % 60) + L":" + TwoDigits(seconds % 60);
}

bool MediaGraph::Run()
{
    if (!mediaControl_)
        return false;
    const HRESULT hr = mediaControl_->Run();
    paused_ = false;
    return SUCCEEDED(hr);
}

bool MediaGraph::Pause()
{
    if (!mediaControl_ || paused_ || FAILED(mediaControl_->Pause()))
        return false;
    paused_ = true;
    return true;
}

bool MediaGraph::RestartAtNormalRate()
{
    if (!mediaControl_ || !mediaSeeking_)
        return false;
    mediaSeeking_->SetRate(1.0);
    SetPositions(0);
    const HRESULT hr = mediaControl_->Run();
    paused_ = false;
    return SUCCEEDED(hr);
}

bool MediaGraph::ResetPlaybackRate()
{
    double rate = 1.0;
    if (!mediaSeeking_ || FAILED(mediaSeeking_->GetRate(&rate)) || rate == 1.0)
        return false;
    mediaSeeking_->SetRate(1.0);
    return true;
}

bool MediaGraph::SetRateOrNormal(double rate)
{
    mediaSeeking_->SetRate(rate);
    double taken = 0;
    if (SUCCEEDED(mediaSeeking_->GetRate(&taken)) && taken == rate)
        return true;
    mediaSeeking_->SetRate(1.0);
    return false;
}

bool MediaGraph::StepFastRate(bool forward)
{
    double rate = 1.0;
    if (!mediaSeeking_ || FAILED(mediaSeeking_->GetRate(&rate)))
        return false;
    double next = 1.0;
    if (forward)
        next = rate <= 1 ? 2 : rate <= 2 ? 4 : rate <= 4 ? 8 : 1;
    else
        next = rate >= 0 ? -2 : rate >= -2 ? -4 : rate >= -4 ? -8 : 1;
    return SetRateOrNormal(next);
}

bool MediaGraph::StepSlowRate()
{
    double rate = 1.0;
    if (!mediaSeeking_ || FAILED(mediaSeeking_->GetRate(&rate)))
        return false;
    const double next = rate > 0.5 ? 0.5 : rate > 0.25 ? 0.25 : rate > 0.125 ? 0.125 : 1;
    return SetRateOrNormal(next);
}

bool MediaGraph::IsRateChanged() const
{
    double rate = 1.0;
    return mediaSeeking_ && SUCCEEDED(mediaSeeking_->GetRate(&rate)) && rate != 1.0;
}

void MediaGraph::GetSpeedStatus(int* status) const
{
    double r = 1.0;
    if (!mediaSeeking_ || FAILED(mediaSeeking_->GetRate(&r)))
        return;
    *status = r <= -8 ? 7
        : r <= -4     ? 6
        : r <= 0      ? 5
        : r <= 0.125  ? 10
        : r <= 0.25   ? 9
        : r < 1       ? 8
        : r == 1      ? 0
        : r <= 2      ? 2
        : r <= 4      ? 3
                      : 4;
}

void MediaGraph::Skip(std::int64_t offset)
{
    if (!mediaSeeking_)
        return;
    mediaSeeking_->SetRate(1.0);
    LONGLONG position = 0;
    LONGLONG duration = 0;
    // A live stream has no duration (or answers 0): there is no end to keep clear of.
    if (FAILED(mediaSeeking_->GetCurrentPosition(&position)) || FAILED(mediaSeeking_->GetDuration(&duration))
        || duration <= 0)
        return;
    LONGLONG target = position + offset;
    if (target > duration - kUnitsPerSecond)
        target = duration - kUnitsPerSecond;
    if (target < 0)
        target = 0;
    mediaSeeking_->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

void MediaGraph::SkipForward(int seconds)
{
    if (seconds > 0)
        Skip(seconds * kUnitsPerSecond);
}

void MediaGraph::SkipBack(int seconds)
{
    if (seconds > 0)
        Skip(-seconds * kUnitsPerSecond);
}

void MediaGraph::SetPositions(std::int64_t position)
{
    if (!mediaSeeking_)
        return;
    LONGLONG target = position;
    mediaSeeking_->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

void MediaGraph::SeekToCurrentPosition()
{
    if (!mediaSeeking_)
        return;
    LONGLONG position = 0;
    if (SUCCEEDED(mediaSeeking_->GetCurrentPosition(&position)))
        SetPositions(position);
}

void MediaGraph::ResyncRunningGraph()
{
    if (!mediaControl_ || OutputKind() != 2 || !paused_)
        return;
    mediaControl_->Run();
    // The decoder shows the new position only after it ran for a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    mediaControl_->Pause();
}

std::int64_t MediaGraph::GetCurrentPosition() const
{
    LONGLONG position = 0;
    if (!mediaSeeking_ || FAILED(mediaSeeking_->GetCurrentPosition(&position)))
        return 0;
    return position;
}

void MediaGraph::GetPositionText(std::wstring* text) const
{
    LONGLONG position = 0;
    if (mediaSeeking_ && SUCCEEDED(mediaSeeking_->GetCurrentPosition(&position)))
        *text = FormatSeconds(position / kUnitsPerSecond);
}

void MediaGraph::GetDurationText(std::wstring* text) const
{
    LONGLONG duration = 0;
    if (mediaSeeking_ && SUCCEEDED(mediaSeeking_->GetDuration(&duration)))
        *text = FormatSeconds(duration / kUnitsPerSecond);
}
