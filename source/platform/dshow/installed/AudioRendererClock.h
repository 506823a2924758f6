#pragma once
// The audio renderer's reference clock. While the renderer runs and its stream has
// samples waiting for the device, time advances with the stream's play position;
// otherwise (paused, stopped, between streams, without a device) it advances with the
// process's current clock (platform/kernel/Clock.h). Each switch continues from the
// time reached, so the clock never jumps and never runs backwards.
//
// Advise requests are kept by one thread that looks at the time at least every 10 ms
// while one is pending, and at once when the current clock is advanced or replaced.
#include "platform/com/ComObject.h"
#include "platform/dshow/core/FilterInterfaces.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Handle.h"
#include "platform/sound/SoundStream.h"

#include <map>
#include <memory>
#include <mutex>

class AudioRendererClock : public ComObject<IReferenceClock> {
public:
    AudioRendererClock();
    ~AudioRendererClock() override;

    HRESULT GetTime(REFERENCE_TIME* time) override;
    // Signals the event once at baseTime + streamTime (at once when that has passed).
    HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HANDLE event, DWORD_PTR* cookie) override;
    // Signals the event at startTime and every period after it.
    HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME period, HANDLE semaphore,
                           DWORD_PTR* cookie) override;
    // S_FALSE for a cookie that is not (or no longer) pending.
    HRESULT Unadvise(DWORD_PTR cookie) override;

    // The stream whose position drives the clock while the renderer runs; null for none.
    void UseStream(std::shared_ptr<SoundStream> stream);
    void SetRunning(bool running);

private:
    struct Advise {
        REFERENCE_TIME due;
        REFERENCE_TIME period;
        HANDLE event;
    };

    REFERENCE_TIME Now();
    HRESULT AddAdvise(const Advise& advise, DWORD_PTR* cookie);
    static DWORD Start(void* self);
    void Work();

    std::mutex lock_;
    std::shared_ptr<SoundStream> stream_;
    bool running_ = false;
    // The time reached when the current source took over, and that source's reading then.
    bool followingAudio_ = false;
    bool reanchor_ = false;
    REFERENCE_TIME anchorTime_ = 0;
    REFERENCE_TIME anchorReading_ = 0;
    REFERENCE_TIME last_ = 0;
    std::map<DWORD_PTR, Advise> advises_;
    DWORD_PTR nextCookie_ = 1;
    bool exiting_ = false;
    UniqueHandle wake_;
    UniqueHandle thread_;
    ClockWakerToken waker_ = 0;
};
