// Query commands and the periodic tick: loading progress, aspect ratios and frame
// rate, elapsed time, scanning and play speed, and the tick's previous window, DVD
// tracking, Xcard frequency and aspect check.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/engine/DvdEngine.h"
#include "Lumaro/player/engine/EnginePlayer.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/QtMovieEngine.h"
#include "platform/dshow/core/Types.h"

#include <algorithm>

// Answers questions about what is playing and runs the engine's periodic tick. Query handlers
// write through a pointer carried in the frame and choose between the DVD engine, QuickTime and
// the active graph; where none of them can answer, the caller's value may stay as it was. OnTick
// counts down the timers, keeps the DVD chapter, the Xcard frequency and the aspect ratio current,
// and reports a renderer failure or a changed ratio back to its caller.
void PlaybackEngine::OnGetLoadingProgress(CommandFrame& frame)
{
    auto* percent = reinterpret_cast<int*>(frame.inPointer);
    if (percent == nullptr)
        return;
    *percent = -1;
    // With QuickTime or without a graph, the -1 stored above remains as the answer.
    if (!QuickTimePlays() && activeGraph_)
        activeGraph_->GetLoadProgress(percent);
}

bool PlaybackEngine::GetAutoAspectRatio(float* ratio)
{
    // A DVD on the Xcard asks its own engine; that output is not driven here.
    if (displayMethod_ == osmXcard && DvdPlays())
        return false;
    const MediaGraph* graph = PictureGraph();
    return graph != nullptr && graph->GetSourceAspectRatio(ratio);
}

void PlaybackEngine::OnGetAutoAspectRatio(CommandFrame& frame)
{
    float ratio = 0;
    frame.result = GetAutoAspectRatio(&ratio) ? 1 : 0;
    auto* out = reinterpret_cast<float*>(frame.inPointer);
    // The pointer may be null: a caller that only wants to know whether a ratio exists reads
    // result.
    if (frame.result != 0 && out != nullptr)
        *out = ratio;
}

void PlaybackEngine::OnGetSourceAspectRatio(CommandFrame& frame)
{
    auto* out = reinterpret_cast<float*>(frame.inPointer);
    if (out == nullptr)
        return;
    const float user = player_->UserAspectRatio();
    // A user ratio of 0 means none was chosen; any other value wins over the source's own.
    if (user != 0) {
        *out = user;
        return;
    }
    *out = 1.0f;
    // For a DVD on the Xcard or without a picture graph, this returns before touching out, so the
    // 1.0 stored above stands.
    GetAutoAspectRatio(out);
}

void PlaybackEngine::OnGetAutoFrameRate(CommandFrame& frame)
{
    auto* out = reinterpret_cast<float*>(frame.inPointer);
    if (out == nullptr)
        return;
    if (QuickTimePlays()) {
        *out = 1.0f;
        return;
    }
    const std::int64_t duration = activeGraph_ ? activeGraph_->AverageFrameDuration() : 0;
    // The duration is in units of 100 nanoseconds, so 400000 gives 10000000 / 400000 = 25 frames
    // per second. Without a positive duration nothing is written, and the caller must have set a
    // value beforehand.
    if (duration > 0)
        *out = static_cast<float>(static_cast<double>(UNITS) / static_cast<double>(duration));
}

void PlaybackEngine::OnTick(CommandFrame& frame)
{
    const int elapsed = static_cast<int>(frame.inPointer);
    frame.result = 0;
    // Clamped at 0, which means the window has closed: 300 ms left and 500 elapsed gives 0, not
    // -200.
    if (previousWindowMs_ != 0)
        previousWindowMs_ = std::max(previousWindowMs_ - elapsed, 0);
    TrackDvdTitleChapter();
    if (activeGraph_)
        activeGraph_->RefreshVideoAspect();
    if (displayMethod_ == osmVMR9 && !stopped_ && activeGraph_) {
        watchdogMs_ -= elapsed;
        // Ticks add up until the period has run out, so CheckFailure isn't called on each one.
        if (watchdogMs_ <= 0) {
            watchdogMs_ = kWatchdogMs;
            if (activeGraph_->CheckFailure()) {
                if (auto* failed = reinterpret_cast<LONG*>(frame.inValue))
                    *failed = 1;
                // The details stay in failure_ while the caller gets only the flag. The rest of
                // the tick is skipped, leaving result at 0.
                activeGraph_->GetFailure(&failure_);
                return;
            }
        }
    }
    // Called before the stopped test, so the frequency is followed while nothing plays too.
    const bool settingsApplied = FollowXcardFrequency();
    if (stopped_)
        return;
    float ratio = 0;
    if (!GetAutoAspectRatio(&ratio))
        return;
    // Reports a change only once a ratio taken from a playing source is held. With a source of 1,
    // the first ratio is stored silently and the source becomes 2; if a later tick then finds 1.78
    // instead of 1.33, result is 1. A source of 0 stays 0 and reports nothing.
    frame.result = xcardAspectSource_ == 2 && xcardAspect_ != ratio ? 1 : 0;
    if (xcardAspectSource_ != 0)
        xcardAspectSource_ = 2;
    xcardAspect_ = ratio;
    // Settings applied again have recomputed the geometry already.
    if (!settingsApplied)
        RecomputePictureGeometry();
}

void PlaybackEngine::OnIsScanning(CommandFrame& frame)
{
    // Play state 1 is normal play, the same test OnResume uses before calling PlayNormal.
    if (DvdPlays())
        frame.result = currentDvd_->GetPlayState() != 1 ? 1 : 0;
    else if (QuickTimePlays())
        frame.result = 0;
    else
        frame.result = activeGraph_ && activeGraph_->IsRateChanged() ? 1 : 0;
}

void PlaybackEngine::OnGetElapsed(CommandFrame& frame)
{
    // Whole seconds, rounded down: a position of 59.9 seconds gives 59.
    if (auto* seconds = reinterpret_cast<int*>(frame.inPointer))
        *seconds = static_cast<int>(GetPosition() / UNITS);
}

void PlaybackEngine::OnGetPlaySpeed(CommandFrame& frame)
{
    auto* speed = reinterpret_cast<int*>(frame.inPointer);
    if (speed == nullptr)
        return;
    // Tested first, so a paused item reports 1 whatever rate it had before.
    if (IsItemPaused())
        *speed = 1;
    else if (DvdPlays())
        currentDvd_->GetSpeed(speed);
    else if (!QuickTimePlays() && activeGraph_)
        activeGraph_->GetSpeedStatus(speed);
}
