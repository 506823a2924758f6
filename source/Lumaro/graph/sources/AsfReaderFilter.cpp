/*
 * Drives an asynchronous Windows Media reader behind a DirectShow source filter. Load opens the
 * file, blocks until the reader reports back and makes the pins; Pause out of the stopped state
 * starts delivery and Stop ends it. The reader answers on a callback object, which passes statuses
 * to the filter, and samples and buffer requests on to the pin with the matching output number. A
 * reader call that is waited for follows one order: ResetStatus, the call, WaitForReader, with
 * OnReaderStatus storing the result and setting the shared event. Without a network source, the
 * callbacks also step the user clock.
 */
#include "Lumaro/graph/sources/AsfReaderFilter.h"

#include "Lumaro/graph/filters/FilterCreation.h"
#include "common/TraceLog.h"
#include "platform/com/TaskMem.h"
#include "platform/com/TaskString.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/XcardDisplayFlag.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"
#include "platform/sound/DirectSound.h"

#include <cstring>

namespace {

// The user clock's step, 100 ms.
constexpr REFERENCE_TIME kClockStep = 1000000;
// Process-wide buffering time for network streams in seconds; nothing sets it.
constexpr QWORD kBufferingSeconds = 0;

} // namespace

void AsfReaderCallback::SetOwner(AsfReaderFilter* owner)
{
    CriticalSectionLock lock(lock_);
    owner_ = owner;
}

AsfReaderFilter* AsfReaderCallback::Owner()
{
    CriticalSectionLock lock(lock_);
    return owner_;
}

HRESULT AsfReaderCallback::OnStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE, BYTE*, void*)
{
    // The lock is held through the call, so SetOwner(nullptr) waits for a status in progress; the
    // other callbacks release it before they enter the filter.
    CriticalSectionLock lock(lock_);
    if (owner_)
        owner_->OnReaderStatus(status, hr);
    return S_OK;
}

HRESULT AsfReaderCallback::OnSample(DWORD output, QWORD time, QWORD duration, DWORD flags, INSSBuffer* sample, void*)
{
    if (AsfReaderFilter* owner = Owner())
        owner->OnReaderSample(output, time, duration, flags, sample);
    return S_OK;
}

HRESULT AsfReaderCallback::OnTime(QWORD, void*)
{
    if (AsfReaderFilter* owner = Owner())
        owner->OnReaderTime();
    return S_OK;
}

HRESULT AsfReaderCallback::AllocateForOutput(DWORD output, DWORD size, INSSBuffer** buffer, void*)
{
    AsfReaderFilter* owner = Owner();
    if (!owner)
        return E_UNEXPECTED;
    return owner->AllocateForReader(output, size, buffer);
}

// The event is auto-reset and starts unset, so one signal ends one wait.
AsfReaderFilter::AsfReaderFilter() : WithInterfaces(Clsid), readerEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{}

AsfReaderFilter::~AsfReaderFilter()
{
    if (reader_) {
        // The owner must still be set here: OnStatus passes WMT_CLOSED on only with an owner, and
        // without that signal the wait would run its full kReaderWaitMs.
        ResetStatus();
        reader_->Close();
        WaitForReader();
    }
    if (callback_)
        callback_->SetOwner(nullptr);
    callback_.Reset();
    advanced_.Reset();
    advanced2_.Reset();
    header_.Reset();
    reader_.Reset();
}

// Must come before the reader call, not after it: the callback may answer before the call returns,
// and a reset then would wipe the answer. It also drops a signal nobody waited for, such as one
// from WMT_EOF.
void AsfReaderFilter::ResetStatus()
{
    status_ = S_OK;
    ResetEvent(readerEvent_.Get());
}

HRESULT AsfReaderFilter::WaitForReader()
{
    WaitForSingleObject(readerEvent_.Get(), kReaderWaitMs);
    return status_;
}

HRESULT AsfReaderFilter::Load(LPCWSTR fileName, const AM_MEDIA_TYPE*)
{
    if (!fileName)
        return E_POINTER;
    CriticalSectionLock lock(sourceLock_);
    // reader_ is tested too, because a file without usable outputs leaves the filter with a reader
    // but no pins.
    if (GetPinCount() > 0 || reader_)
        return VFW_E_ALREADY_CONNECTED;
    fileName_ = fileName;
    // The reader and the callback stay local until both exist, so a failure to create either
    // leaves the filter ready for another Load.
    ComPtr<IWMReader> reader;
    HRESULT hr = WMCreateReader(nullptr, WMT_RIGHT_PLAYBACK, reader.GetAddressOf());
    if (FAILED(hr))
        return hr;
    ComPtr<AsfReaderCallback> callback = MakeComObject<AsfReaderCallback>();
    if (!callback)
        return E_OUTOFMEMORY;
    ComPtr<IWMReaderNetworkConfig> network;
    if (SUCCEEDED(
            reader->QueryInterface(IWMReaderNetworkConfig::Iid, reinterpret_cast<void**>(network.GetAddressOf()))))
        network->SetBufferingTime(kBufferingSeconds * 10000000);
    callback->SetOwner(this);
    callback_ = callback;
    reader_ = reader;
    reader->QueryInterface(IWMReaderAdvanced::Iid, reinterpret_cast<void**>(advanced_.GetAddressOf()));
    reader->QueryInterface(IWMReaderAdvanced2::Iid, reinterpret_cast<void**>(advanced2_.GetAddressOf()));
    reader->QueryInterface(IWMHeaderInfo::Iid, reinterpret_cast<void**>(header_.GetAddressOf()));

    ResetStatus();
    // Open only starts the work; its outcome comes through OnStatus, which is why the owner was
    // set beforehand.
    hr = reader->Open(fileName_.c_str(), static_cast<IWMReaderCallback*>(callback.Get()), nullptr);
    if (SUCCEEDED(hr))
        hr = WaitForReader();
    if (FAILED(hr))
        return hr;
    if (header_) {
        WORD stream = 0;
        WMT_ATTR_DATATYPE type;
        QWORD duration = 0;
        WORD length = sizeof(duration);
        if (SUCCEEDED(
                header_->GetAttributeByName(&stream, L"Duration", &type, reinterpret_cast<BYTE*>(&duration), &length))
            && type == WMT_TYPE_QWORD)
            duration_ = static_cast<REFERENCE_TIME>(duration);
    }
    if (!advanced_ || !advanced2_)
        return E_UNEXPECTED;
    // WMT_LOCATING sets network_ while the open is in progress, so this test has to follow the
    // wait.
    if (!network_)
        advanced_->SetUserProvidedClock(TRUE);
    return MakePins();
}

HRESULT AsfReaderFilter::MakePins()
{
    DWORD outputs = 0;
    reader_->GetOutputCount(&outputs);
    for (DWORD output = 0; output < outputs; ++output) {
        DWORD formats = 0;
        if (FAILED(reader_->GetOutputFormatCount(output, &formats)) || formats == 0)
            continue;
        ComPtr<IWMOutputMediaProps> props;
        GUID major{};
        // Format 0 serves only to tell the kind of output; one that is neither video nor audio
        // gets no pin.
        if (FAILED(reader_->GetOutputFormat(output, 0, props.GetAddressOf())) || FAILED(props->GetType(&major)))
            continue;
        if (major == MEDIATYPE_Video && !videoPin_) {
            auto pin = std::unique_ptr<AsfReaderPin>(new (std::nothrow) AsfReaderVideoPin(*this, output, duration_));
            if (!pin)
                return E_OUTOFMEMORY;
            videoPin_ = pin.get();
            AddPin(std::move(pin));
            // From now on the reader asks AllocateForOutput for this output's buffers, and that
            // call finds the pin through videoPin_, so the pointer is set first.
            advanced_->SetAllocateForOutput(output, TRUE);
        } else if (major == MEDIATYPE_Audio && !audioPin_) {
            auto pin = std::unique_ptr<AsfReaderPin>(new (std::nothrow) AsfReaderAudioPin(*this, output, duration_));
            if (!pin)
                return E_OUTOFMEMORY;
            audioPin_ = pin.get();
            AddPin(std::move(pin));
            if (!IsXcardDisplayActive()) {
                const BOOL discrete = TRUE;
                advanced2_->SetOutputSetting(output, L"EnableDiscreteOutput", WMT_TYPE_BOOL,
                                             reinterpret_cast<const BYTE*>(&discrete), sizeof(discrete));
                // The speaker setting is best effort: if DirectSound cannot be opened or queried,
                // the setting is left alone and the pin is still made.
                ComPtr<IDirectSound8> sound;
                DWORD speakers = 0;
                if (SUCCEEDED(DirectSoundCreate8(nullptr, sound.GetAddressOf(), nullptr))
                    && SUCCEEDED(sound->GetSpeakerConfig(&speakers)))
                    advanced2_->SetOutputSetting(output, L"SpeakerConfig", WMT_TYPE_DWORD,
                                                 reinterpret_cast<const BYTE*>(&speakers), sizeof(speakers));
            }
            advanced_->SetAllocateForOutput(output, TRUE);
        }
    }
    if (videoPin_ && audioPin_) {
        videoPin_->MarkSecondary();
        audioPin_->MarkSecondary();
    }
    return S_OK;
}

HRESULT AsfReaderFilter::GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE*)
{
    if (!fileName)
        return E_POINTER;
    // Load changes fileName_ under the same lock.
    CriticalSectionLock lock(sourceLock_);
    *fileName = CopyTaskText(fileName_.c_str());
    if (!*fileName)
        return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT AsfReaderFilter::Stop()
{
    // Read before the base call, which changes the state.
    const bool wasActive = IsActive();
    HRESULT hr = CSource::Stop();
    if (wasActive && reader_) {
        ResetStatus();
        reader_->Stop();
        WaitForReader();
    }
    return hr;
}

HRESULT AsfReaderFilter::Pause()
{
    const bool wasStopped = IsStopped();
    HRESULT hr = CSource::Pause();
    // Only the step from stopped to paused starts the reader; pausing from running leaves it as it
    // is.
    if (FAILED(hr) || !wasStopped || !reader_)
        return hr;
    return RestartReader(nextStart_);
}

void AsfReaderFilter::StopReader()
{
    if (!reader_)
        return;
    ResetStatus();
    reader_->Stop();
}

HRESULT AsfReaderFilter::RestartReader(REFERENCE_TIME start)
{
    {
        // The clock is set before Start because WMT_STARTED takes the first step from it: for a
        // local file, a start at 50,000,000 (5 s) makes 51,000,000 the first time delivered.
        CriticalSectionLock lock(clockLock_);
        userClockTime_ = start;
        clockEnded_ = false;
    }
    nextStart_ = start;
    ResetStatus();
    HRESULT hr = reader_->Start(static_cast<QWORD>(start), 0, 1.0f, nullptr);
    if (SUCCEEDED(hr))
        WaitForReader();
    return hr;
}

void AsfReaderFilter::OnReaderStatus(WMT_STATUS status, HRESULT hr)
{
    // Stored before the event is set, so the thread that wakes reads this result.
    status_ = hr;
    switch (status) {
    case WMT_OPENED:
    case WMT_STOPPED:
    case WMT_CLOSED:
        SetEvent(readerEvent_.Get());
        break;
    case WMT_EOF:
        SetEvent(readerEvent_.Get());
        MarkEndOfStream();
        break;
    case WMT_LOCATING:
        network_ = true;
        break;
    case WMT_STARTED:
        // The waiting thread is released first; then the clock takes its first step, and later
        // steps come from OnReaderTime.
        SetEvent(readerEvent_.Get());
        AdvanceUserClock();
        break;
    default:
        break;
    }
}

// DeliverTime lets the reader run up to the given time, after which it calls OnTime and the next
// step follows. With duration_ 3,000,000 and a start at 0, the times 1,000,000, 2,000,000 and
// 3,000,000 are delivered; 4,000,000 exceeds the duration and marks the end of the stream instead.
// clockEnded_ then makes later calls return, so the clock marks the end once per start.
void AsfReaderFilter::AdvanceUserClock()
{
    if (network_ || !advanced_)
        return;
    // The time is copied out so that clockLock_ is free while the pins and the reader are called.
    REFERENCE_TIME time;
    {
        CriticalSectionLock lock(clockLock_);
        if (clockEnded_)
            return;
        userClockTime_ += kClockStep;
        time = userClockTime_;
        clockEnded_ = time > duration_;
    }
    if (time > duration_) {
        MarkEndOfStream();
        return;
    }
    advanced_->DeliverTime(static_cast<QWORD>(time));
}

void AsfReaderFilter::OnReaderTime()
{
    AdvanceUserClock();
}

void AsfReaderFilter::MarkEndOfStream()
{
    for (AsfReaderPin* pin : {videoPin_, audioPin_}) {
        if (pin)
            pin->MarkEndOfStream();
    }
}

AsfReaderPin* AsfReaderFilter::PinOfOutput(DWORD output)
{
    for (AsfReaderPin* pin : {videoPin_, audioPin_}) {
        if (pin && pin->Output() == output)
            return pin;
    }
    // Outputs without a pin, such as a second audio output, end here: their samples are dropped
    // and their buffer requests fail with E_FAIL.
    return nullptr;
}

void AsfReaderFilter::OnReaderSample(DWORD output, QWORD time, QWORD duration, DWORD flags, INSSBuffer* buffer)
{
    if (AsfReaderPin* pin = PinOfOutput(output))
        pin->QueueSample(time, duration, flags, buffer);
}

HRESULT AsfReaderFilter::AllocateForReader(DWORD output, DWORD size, INSSBuffer** buffer)
{
    AsfReaderPin* pin = PinOfOutput(output);
    if (!pin)
        return E_FAIL;
    return pin->Allocate(size, buffer);
}

HRESULT AsfReaderFilter::GetStatistics(WM_READER_STATISTICS* statistics)
{
    // advanced2_ is tested rather than reader_, because a reader may exist without this interface;
    // the forwards below do the same, those for the header with header_.
    return advanced2_ ? advanced2_->GetStatistics(statistics) : E_UNEXPECTED;
}

HRESULT AsfReaderFilter::GetPlayMode(WMT_PLAY_MODE* mode)
{
    return advanced2_ ? advanced2_->GetPlayMode(mode) : E_UNEXPECTED;
}

HRESULT AsfReaderFilter::GetBufferProgress(DWORD* percent, QWORD* buffering)
{
    return advanced2_ ? advanced2_->GetBufferProgress(percent, buffering) : E_UNEXPECTED;
}

HRESULT AsfReaderFilter::GetDownloadProgress(DWORD* percent, QWORD* bytes, QWORD* download)
{
    return advanced2_ ? advanced2_->GetDownloadProgress(percent, bytes, download) : E_UNEXPECTED;
}

HRESULT AsfReaderFilter::GetProtocolName(wchar_t* name, DWORD* length)
{
    return advanced2_ ? advanced2_->GetProtocolName(name, length) : E_UNEXPECTED;
}

HRESULT AsfReaderFilter::StopBuffering()
{
    return advanced2_ ? advanced2_->StopBuffering() : E_UNEXPECTED;
}

HRESULT AsfReaderFilter::GetAttributeCount(WORD stream, WORD* attributes)
{
    return header_ ? header_->GetAttributeCount(stream, attributes) : E_UNEXPECTED;
}

HRESULT AsfReaderFilter::GetAttributeByIndex(WORD index, WORD* stream, wchar_t* name, WORD* nameLength,
                                             WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length)
{
    return header_ ? header_->GetAttributeByIndex(index, stream, name, nameLength, type, value, length) : E_UNEXPECTED;
}

HRESULT AsfReaderFilter::GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                            WORD* length)
{
    return header_ ? header_->GetAttributeByName(stream, name, type, value, length) : E_UNEXPECTED;
}

HRESULT AsfReaderFilter::QueryService(REFGUID, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return reader_ ? reader_->QueryInterface(riid, object) : E_UNEXPECTED;
}

ComPtr<AsfReaderFilter> CreateAsfReaderFilter(IUnknown* outer, HRESULT* hr)
{
    HRESULT result = S_OK;
    ComPtr<AsfReaderFilter> filter = CreateOwnFilter<AsfReaderFilter>(outer, &result);
    // Only a failed allocation is logged; a refusal such as CLASS_E_NOAGGREGATION reaches the
    // caller through hr alone.
    if (result == E_OUTOFMEMORY)
        GetTraceLog().Error(result, L"Failed to create ASF reader");
    if (hr)
        *hr = result;
    return filter;
}
