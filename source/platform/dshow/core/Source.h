#pragma once
// Push sources: CSource is a filter of CSourceStream pins, which it owns; each pin runs
// its own streaming thread while the filter is active.
//
// The streaming thread takes the commands Init, Pause, Run, Stop and Exit. Active
// commits the allocator, starts the thread and sends Init and Pause; from then on it
// fills and delivers samples (FillBuffer: S_OK delivers, S_FALSE ends the stream
// with EndOfStream, a failure posts EC_ERRORABORT, then ends it the same way) until a
// command comes or delivery is refused. Inactive decommits the allocator first, which
// ends a wait for a buffer, then sends Stop and Exit and waits for the thread, holding
// the filter's state lock: the streaming thread must never wait for that lock.
#include "platform/dshow/core/AMThread.h"
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/OutputPin.h"

#include <memory>
#include <vector>

class CSourceStream;

class CSource : public CBaseFilter {
public:
    explicit CSource(const CLSID& classId);
    ~CSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    // The pins are numbered from 1: "1" is the first pin. Other names are looked up as
    // CBaseFilter does.
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;

    // Takes the pin; its filter must be this one.
    void AddPin(std::unique_ptr<CSourceStream> pin);

protected:
    CriticalSection sourceLock_;

private:
    std::vector<std::unique_ptr<CSourceStream>> pins_;
};

class CSourceStream : public CBaseOutputPin, public CAMThread {
public:
    enum Command : DWORD { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };

    CSourceStream(CSource& filter, std::wstring name);
    ~CSourceStream() override;

    HRESULT Active() override;
    HRESULT Inactive() override;

    // Fills one sample; S_FALSE at the end of the stream.
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    virtual HRESULT OnThreadStartPlay() { return S_OK; }
    virtual HRESULT DoBufferProcessingLoop();

    // GetMediaType(0, type) by default.
    HRESULT CheckMediaType(const CMediaType* type) override;

protected:
    DWORD ThreadProc() override;

    CSource& source_;
    CriticalSection streamLock_;
};
