#pragma once
// The system's own source for Windows Media files: Load opens the file (or http URL)
// with the Windows Media reader and makes one video pin ("OutputVideo") for the first
// video output and one audio pin ("OutputAudio") for the first audio output. Local
// files are paced by the filter's own clock, stepped by 100 ms each time the reader
// has delivered up to it; a network stream runs on the reader's clock. The reader's
// progress and header answer through the filter.
#include "Lumaro/graph/sources/AsfReaderPin.h"
#include "platform/com/ServiceProvider.h"
#include "platform/dshow/core/SourceInterfaces.h"
#include "platform/kernel/Handle.h"

#include <string>

class AsfReaderFilter;

// The reader's callbacks: passed to the filter while it has one, done with nothing
// once the filter has gone.
class AsfReaderCallback : public ComObject<IWMReaderCallback, IWMReaderCallbackAdvanced> {
public:
    void SetOwner(AsfReaderFilter* owner);

    HRESULT OnStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE type, BYTE* value, void* context) override;
    HRESULT OnSample(DWORD output, QWORD time, QWORD duration, DWORD flags, INSSBuffer* sample, void* context) override;
    HRESULT OnStreamSample(WORD, QWORD, QWORD, DWORD, INSSBuffer*, void*) override { return S_OK; }
    HRESULT OnTime(QWORD time, void* context) override;
    HRESULT OnStreamSelection(WORD, WORD*, int*, void*) override { return S_OK; }
    HRESULT OnOutputPropsChanged(DWORD, WM_MEDIA_TYPE*, void*) override { return S_OK; }
    HRESULT AllocateForStream(WORD, DWORD, INSSBuffer**, void*) override { return S_OK; }
    HRESULT AllocateForOutput(DWORD output, DWORD size, INSSBuffer** buffer, void* context) override;

private:
    // The owner while the callback runs; the filter's destructor closes the reader,
    // which ends every callback, before it clears the owner.
    AsfReaderFilter* Owner();

    CriticalSection lock_;
    AsfReaderFilter* owner_ = nullptr;
};

class AsfReaderFilter
        : public WithInterfaces<CSource, IFileSourceFilter, IWMReaderAdvanced2, IServiceProvider, IWMHeaderInfo> {
public:
    static constexpr CLSID Clsid = MakeGuid("6725013D-EE7F-4F96-AF3E-8B419FCB4BF6");
    // How long a reader's open, start, stop or close is waited for.
    static constexpr DWORD kReaderWaitMs = 30000;

    AsfReaderFilter();
    ~AsfReaderFilter() override;

    HRESULT Stop() override;
    HRESULT Pause() override;

    // VFW_E_ALREADY_CONNECTED once pins exist; the reader's failure to create or open;
    // E_UNEXPECTED when the reader lacks its advanced faces. The media type is ignored.
    HRESULT Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type) override;

    // Forwarded to the reader (E_UNEXPECTED without one); the others are E_NOTIMPL.
    HRESULT GetStatistics(WM_READER_STATISTICS* statistics) override;
    HRESULT GetPlayMode(WMT_PLAY_MODE* mode) override;
    HRESULT GetBufferProgress(DWORD* percent, QWORD* buffering) override;
    HRESULT GetDownloadProgress(DWORD* percent, QWORD* bytes, QWORD* download) override;
    HRESULT GetProtocolName(wchar_t* name, DWORD* length) override;
    HRESULT StopBuffering() override;
    HRESULT SetUserProvidedClock(BOOL) override { return E_NOTIMPL; }
    HRESULT GetUserProvidedClock(BOOL*) override { return E_NOTIMPL; }
    HRESULT DeliverTime(QWORD) override { return E_NOTIMPL; }
    HRESULT SetAllocateForOutput(DWORD, BOOL) override { return E_NOTIMPL; }
    HRESULT GetAllocateForOutput(DWORD, BOOL*) override { return E_NOTIMPL; }
    HRESULT GetMaxOutputSampleSize(DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT SetOutputSetting(DWORD, LPCWSTR, WMT_ATTR_DATATYPE, const BYTE*, WORD) override { return E_NOTIMPL; }

    // Forwarded to the reader (E_UNEXPECTED without one).
    HRESULT GetAttributeCount(WORD stream, WORD* attributes) override;
    HRESULT GetAttributeByIndex(WORD index, WORD* stream, wchar_t* name, WORD* nameLength, WMT_ATTR_DATATYPE* type,
                                BYTE* value, WORD* length) override;
    HRESULT GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length) override;

    // The reader's own interfaces, whatever the service; E_UNEXPECTED before Load.
    HRESULT QueryService(REFGUID service, REFIID riid, void** object) override;

    // For the pins and the callback.
    IWMReader* Reader() const { return reader_.Get(); }
    IWMReaderAdvanced* ReaderAdvanced() const { return advanced_.Get(); }
    void OnReaderStatus(WMT_STATUS status, HRESULT hr);
    void OnReaderSample(DWORD output, QWORD time, QWORD duration, DWORD flags, INSSBuffer* buffer);
    void OnReaderTime();
    HRESULT AllocateForReader(DWORD output, DWORD size, INSSBuffer** buffer);
    // Stops the reader without waiting for it.
    void StopReader();
    // Restarts the reader at the position and waits for it.
    HRESULT RestartReader(REFERENCE_TIME start);
    void SetNextStart(REFERENCE_TIME start) { nextStart_ = start; }
    // Waits for the callback's event; the status it stored.
    HRESULT WaitForReader();

private:
    AsfReaderPin* PinOfOutput(DWORD output);
    void ResetStatus();
    void AdvanceUserClock();
    void MarkEndOfStream();
    HRESULT MakePins();

    std::wstring fileName_;
    ComPtr<IWMReader> reader_;
    ComPtr<IWMReaderAdvanced> advanced_;
    ComPtr<IWMReaderAdvanced2> advanced2_;
    ComPtr<IWMHeaderInfo> header_;
    ComPtr<AsfReaderCallback> callback_;
    UniqueHandle readerEvent_;
    std::atomic<HRESULT> status_{S_OK};
    REFERENCE_TIME duration_ = 0;
    // Guards the user clock.
    CriticalSection clockLock_;
    REFERENCE_TIME userClockTime_ = 0;
    bool clockEnded_ = false;
    std::atomic<REFERENCE_TIME> nextStart_{0};
    AsfReaderPin* videoPin_ = nullptr;
    AsfReaderPin* audioPin_ = nullptr;
    std::atomic<bool> network_{false};
};

// E_OUTOFMEMORY when allocation fails, CLASS_E_NOAGGREGATION with an outer object.
ComPtr<AsfReaderFilter> CreateAsfReaderFilter(IUnknown* outer, HRESULT* hr);
