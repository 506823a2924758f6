/*
 * Opens a movie through a worker and builds the filter's output pins from what the worker found
 * out about it. Load runs under the filter's state lock and leaves the worker and the duration
 * behind; the pins keep a reference to that worker, and QueryProgress asks it for the share
 * loaded. The abort flag and the duration are atomic because AbortOperation and QueryProgress use
 * them without the lock.
 */
#include "Lumaro/graph/sources/QuickTimeSource.h"

#include "Lumaro/graph/filters/FilterCreation.h"
#include "Lumaro/graph/sources/QuickTimeAudioPin.h"
#include "Lumaro/graph/sources/QuickTimeChannelLayout.h"
#include "Lumaro/graph/sources/QuickTimeVideoPin.h"
#include "common/TraceLog.h"
#include "common/UrlScheme.h"
#include "common/playback/QuickTime.h"
#include "platform/com/TaskString.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/installed/XcardDisplayFlag.h"
#include "platform/sound/DirectSound.h"

#include <new>

QuickTimeSource::QuickTimeSource() : WithInterfaces(Clsid), duration_(kQuickTimeNoDuration)
{}

QuickTimeSource::~QuickTimeSource() = default;

HRESULT QuickTimeSource::Load(LPCWSTR fileName, const AM_MEDIA_TYPE*)
{
    QuickTime::Startup();
    if (!fileName)
        return E_POINTER;
    CriticalSectionLock lock(StateLock());
    if (GetPinCount() > 0)
        return VFW_E_ALREADY_CONNECTED;
    fileName_ = fileName;
    abort_ = false;
    try {
        worker_ = std::make_unique<QuickTimeWorker>(fileName_, IsNetworkUrl(fileName_), abort_);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = worker_->Open();
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, L"QuickTime source: the movie did not open");
        worker_.reset();
        // Other failures, an aborted open among them, reach the caller as E_FAIL.
        return hr == E_OUTOFMEMORY ? hr : E_FAIL;
    }
    const QuickTimeMovieInfo& info = worker_->Info();
    const REFERENCE_TIME duration = info.duration > 0 ? info.duration : kQuickTimeNoDuration;
    duration_ = duration;
    try {
        if (info.hasVideo)
            AddPin(std::make_unique<QuickTimeVideoPin>(*this, *worker_, duration));
        if (info.hasAudio) {
            // The speakers are asked only for 5 or more channels, as their answer matters only
            // there: 6 channels on stereo speakers are mixed down, 2 channels stay as they are.
            const bool surround = info.channels >= 5 && SurroundSpeakers();
            AddPin(std::make_unique<QuickTimeAudioPin>(*this, *worker_, duration,
                                                       QuickTimeForcesStereo(info.channels, surround)));
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT QuickTimeSource::GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE*)
{
    if (!fileName)
        return E_POINTER;
    CriticalSectionLock lock(StateLock());
    *fileName = CopyTaskText(fileName_.c_str());
    return *fileName ? S_OK : E_OUTOFMEMORY;
}

HRESULT QuickTimeSource::QueryProgress(LONGLONG* total, LONGLONG* current)
{
    if (!total || !current)
        return E_POINTER;
    const REFERENCE_TIME duration = duration_;
    // Until a movie with a known duration has opened, the call ends here, before worker_ is used.
    // Afterwards a duration of 600000000 with a quarter loaded gives 150000000.
    if (duration == kQuickTimeNoDuration)
        return E_FAIL;
    *total = duration;
    *current = static_cast<LONGLONG>(static_cast<double>(duration) * worker_->LoadedShare());
    return S_OK;
}

HRESULT QuickTimeSource::AbortOperation()
{
    // Takes no lock: Load holds the state lock for the whole open, so waiting for it would delay
    // the abort until the open was over.
    abort_ = true;
    return S_OK;
}

bool QuickTimeSource::SurroundSpeakers()
{
    if (IsXcardDisplayActive())
        return false;
    ComPtr<IDirectSound8> sound;
    DWORD speakers = 0;
    if (FAILED(DirectSoundCreate8(nullptr, sound.GetAddressOf(), nullptr))
        || FAILED(sound->GetSpeakerConfig(&speakers)))
        return false;
    // The low byte holds the speaker configuration; the upper bits carry the speaker geometry and
    // would spoil the comparison.
    speakers &= 0xFF;
    return speakers == DSSPEAKER_SURROUND || speakers == DSSPEAKER_5POINT1 || speakers == DSSPEAKER_7POINT1;
}

ComPtr<QuickTimeSource> CreateQuickTimeSource(IUnknown* outer, HRESULT* hr)
{
    return CreateOwnFilter<QuickTimeSource>(outer, hr);
}
