#pragma once
// "File Source (Async.)": a local file as a byte stream on one output pin "Output"
// that the downstream parser pulls from through IAsyncReader. Load opens the file as
// the scanner's reader opens one (an absolute path to a regular file; a FIFO, device
// or folder is refused with E_INVALIDARG before any read) and types the stream: with
// the type it is given, else by the "Media Type" rows (the extension row first, then
// the check-byte rows over the first bytes), else MEDIATYPE_Stream with GUID_NULL.
// The file is read with positioned reads, so any number of readers may share it.
#include "platform/com/UniqueFd.h"
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/BasePin.h"
#include "platform/dshow/core/SampleInterfaces.h"
#include "platform/dshow/core/SourceInterfaces.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

inline constexpr CLSID CLSID_AsyncReader = MakeGuid("E436EBB5-524F-11CE-9F53-0020AF0BA770");

class AsyncFileSource;

class AsyncFileOutputPin : public CBasePin, public IAsyncReader {
public:
    AsyncFileOutputPin(AsyncFileSource& source, CriticalSection& lock);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return CBasePin::AddRef(); }
    ULONG Release() override { return CBasePin::Release(); }

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // The input pin side of IPin: an output pin takes no stream calls.
    HRESULT EndOfStream() override { return E_UNEXPECTED; }

    // IAsyncReader. Request reads at once; WaitForNext hands the requests back in order
    // and answers VFW_E_WRONG_STATE for each while flushing. SyncRead answers S_FALSE
    // when the file ends before length bytes (the rest of the buffer is zeroed).
    HRESULT RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                             IMemAllocator** actual) override;
    HRESULT Request(IMediaSample* sample, DWORD_PTR user) override;
    HRESULT WaitForNext(DWORD milliseconds, IMediaSample** sample, DWORD_PTR* user) override;
    HRESULT SyncReadAligned(IMediaSample* sample) override;
    HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
    HRESULT Length(LONGLONG* total, LONGLONG* available) override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

private:
    struct Done {
        IMediaSample* sample;
        DWORD_PTR user;
        HRESULT result;
    };

    AsyncFileSource& source_;
    std::mutex requestLock_;
    std::condition_variable requestDone_;
    std::deque<Done> done_;
    bool flushing_ = false;
};

class AsyncFileSource : public WithInterfaces<CBaseFilter, IFileSourceFilter> {
public:
    static constexpr CLSID Clsid = CLSID_AsyncReader;

    AsyncFileSource();

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;

    // E_POINTER for a null name, E_UNEXPECTED once loaded, E_INVALIDARG for a path
    // that is not absolute or names no regular file, the open's error otherwise.
    HRESULT Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type) override;

    const CMediaType& StreamType() const { return type_; }
    // Reads at the position; the number of bytes read, or -1 on failure.
    long long ReadAt(long long position, BYTE* buffer, long length);
    // The file's size now, or -1.
    long long Size();

private:
    CriticalSection lock_;
    AsyncFileOutputPin pin_;
    std::wstring file_;
    UniqueFd descriptor_;
    CMediaType type_;
};
