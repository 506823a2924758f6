/*
 * Looks up a source filter's pins and streams each pin on a worker thread steered by commands.
 * Active and Inactive send the commands and wait for each reply; ThreadProc reads them and enters
 * DoBufferProcessingLoop on a pause or run. That loop watches for commands between samples, so
 * either of the two may answer one, but a request gets a single Reply. Once the loop returns, the
 * thread sits idle in ThreadProc until the next command.
 */
#include "platform/dshow/core/Source.h"

#include "platform/dshow/core/Codes.h"

#include <cwchar>

// The base is built before sourceLock_, so its constructor may keep the reference but must not
// take the lock.
CSource::CSource(const CLSID& classId) : CBaseFilter(classId, sourceLock_)
{}

CSource::~CSource() = default;

int CSource::GetPinCount()
{
    return static_cast<int>(pins_.size());
}

CBasePin* CSource::GetPin(int index)
{
    if (index < 0 || index >= GetPinCount())
        return nullptr;
    return pins_[static_cast<size_t>(index)].get();
}

HRESULT CSource::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin)
        return E_POINTER;
    wchar_t* end = nullptr;
    // Only a string that is a number to its end counts: "2" gives index 1, "0" gives index -1 and
    // so VFW_E_NOT_FOUND, while "2a" goes to the base's lookup.
    long number = std::wcstol(id, &end, 10);
    if (end != id && *end == L'\0') {
        *pin = nullptr;
        CBasePin* found = GetPin(static_cast<int>(number - 1));
        if (!found)
            return VFW_E_NOT_FOUND;
        *pin = found;
        found->AddRef();
        return S_OK;
    }
    return CBaseFilter::FindPin(id, pin);
}

void CSource::AddPin(std::unique_ptr<CSourceStream> pin)
{
    CriticalSectionLock lock(stateLock_);
    pins_.push_back(std::move(pin));
}

CSourceStream::CSourceStream(CSource& filter, std::wstring name)
        : CBaseOutputPin(filter, filter.StateLock(), std::move(name)),
          source_(filter)
{}

CSourceStream::~CSourceStream()
{
    // No CMD_EXIT is sent here: Inactive must have ended the thread before the pin is destroyed.
    Close();
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* type)
{
    CMediaType mine;
    if (GetMediaType(0, &mine) != S_OK)
        return E_INVALIDARG;
    // A mismatch is S_FALSE, a success code, so callers must compare with S_OK. A pin offering
    // several types has to override this.
    return mine == *type ? S_OK : S_FALSE;
}

HRESULT CSourceStream::Active()
{
    CriticalSectionLock lock(lock_);
    if (ThreadExists())
        return S_OK;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    if (!Create())
        return E_FAIL;
    // The reply carries OnThreadCreate's result, so a failed set-up fails Active.
    hr = static_cast<HRESULT>(CallWorker(CMD_INIT));
    if (FAILED(hr))
        return hr;
    return static_cast<HRESULT>(CallWorker(CMD_PAUSE));
}

HRESULT CSourceStream::Inactive()
{
    CriticalSectionLock lock(lock_);
    HRESULT hr = CBaseOutputPin::Inactive();
    if (ThreadExists()) {
        CallWorker(CMD_STOP);
        CallWorker(CMD_EXIT);
        Close();
    }
    return hr;
}

DWORD CSourceStream::ThreadProc()
{
    if (GetRequest() != CMD_INIT) {
        Reply(static_cast<DWORD>(E_UNEXPECTED));
        return 1;
    }
    HRESULT created = OnThreadCreate();
    Reply(static_cast<DWORD>(created));
    if (FAILED(created)) {
        OnThreadDestroy();
        return 1;
    }
    for (;;) {
        DWORD command = GetRequest();
        switch (command) {
        case CMD_EXIT:
            // The reply precedes OnThreadDestroy; Inactive's Close is what waits for that
            // clean-up.
            Reply(S_OK);
            OnThreadDestroy();
            return 0;
        case CMD_RUN:
        case CMD_PAUSE:
            // Answered before streaming starts, or the caller would stay blocked for the whole
            // stream.
            Reply(S_OK);
            DoBufferProcessingLoop();
            break;
        case CMD_STOP:
            Reply(S_OK);
            break;
        default:
            Reply(static_cast<DWORD>(E_NOTIMPL));
            break;
        }
    }
}

HRESULT CSourceStream::DoBufferProcessingLoop()
{
    OnThreadStartPlay();
    DWORD command = CMD_PAUSE;
    do {
        while (!CheckRequest(&command)) {
            ComPtr<IMediaSample> sample;
            if (FAILED(GetDeliveryBuffer(sample.GetAddressOf(), nullptr, nullptr, 0))) {
                // Decommitted: a stop is on its way; wait for it rather than spin.
                command = GetRequest();
                break;
            }
            HRESULT hr;
            {
                // Held for the fill alone, since Deliver can block downstream.
                CriticalSectionLock lock(streamLock_);
                hr = FillBuffer(sample.Get());
            }
            if (hr == S_OK) {
                hr = Deliver(sample.Get());
                if (hr != S_OK)
                    return S_OK;
            } else if (hr == S_FALSE) {
                sample = nullptr;
                DeliverEndOfStream();
                return S_OK;
            } else {
                sample = nullptr;
                // The abort goes first: a renderer that plays the end of the stream out
                // at once would otherwise report it complete first, and the failure
                // would read as the item's normal end.
                filter_.NotifyEvent(EC_ERRORABORT, hr, 0);
                DeliverEndOfStream();
                return hr;
            }
        }
        if (command == CMD_RUN || command == CMD_PAUSE)
            Reply(S_OK);
        else if (command != CMD_STOP)
            Reply(static_cast<DWORD>(E_UNEXPECTED));
    } while (command != CMD_STOP);
    // The stop stays pending for the thread's command loop, which answers it.
    return S_FALSE;
}
