#pragma once
// The audio renderer's reference clock. While the renderer runs and its stream has
// samples waiting for the device, time advances with the stream's play position;
// otherwise (paused, stopped, between streams, without a device) it advances with the
// process's current clock (platform/kernel/Clock.h). Each switch continues from the
// time reached, so the clock never jumps and never runs backwards.
//
// While an advise request is pending, the clock's thread looks at the time at least
// every 10 ms.
#include "platform/dshow/core/AdviseClock.h"
#include "platform/sound/SoundStream.h"

#include <memory>

class AudioRendererClock : public AdviseClock {
public:
    AudioRendererClock();
    ~AudioRendererClock() override;

    // The stream whose position drives the clock while the renderer runs; null for none.
    void UseStream(std::shared_ptr<SoundStream> stream);
    void SetRunning(bool running);

private:
    REFERENCE_TIME NowLocked() override;
    DWORD WaitBeforeLocked(REFERENCE_TIME next, REFERENCE_TIME now) override;

    std::shared_ptr<SoundStream> stream_;
    bool running_ = false;
    // The time reached when the current source took over, and that source's reading then.
    bool followingAudio_ = false;
    bool reanchor_ = false;
    REFERENCE_TIME anchorTime_ = 0;
    REFERENCE_TIME anchorReading_ = 0;
    REFERENCE_TIME last_ = 0;
};
