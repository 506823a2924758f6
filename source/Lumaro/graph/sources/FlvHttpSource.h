#pragma once
// The source of an FLV video that an online service delivers by progressive HTTP
// download. A download thread stores the response in a temporary file that the
// stream reads, so the FLV splitter pulls the arrived bytes as from a local file; a
// seek beyond them restarts the download at a time offset through IDownloadControl.
// URL mode 0 (the online-video items) reads the length from "len=" in milliseconds and
// can restart with "&begin=" and "&len="; mode 1 reads "l=" in seconds and cannot.
// The factory creates it by class identifier; it is never registered with COM.
#include "Lumaro/graph/filters/AsyncReader.h"
#include "Lumaro/graph/sources/DownloadControl.h"
#include "Lumaro/graph/sources/FlvDownloader.h"
#include "platform/dshow/core/SourceInterfaces.h"
#include "platform/kernel/CriticalSection.h"

#include <atomic>
#include <string>

class FlvHttpStream : public LockedAsyncStream {
public:
    FlvHttpStream() : downloader_(abort_) {}

    void SetUrlMode(LONG mode);
    LONG UrlMode();
    // Reads the length from the URL, keeps the base URL for restarts and starts the
    // download; returns once the first request was answered or failed.
    void Load(const std::wstring& url);
    // E_FAIL in mode 1 and for a time outside 0 to the total length.
    HRESULT RestartAt(LONG milliseconds);
    LONG BeginTime();
    const std::string& BaseUrl() const { return baseUrl_; }
    FlvDownloader& Downloader() { return downloader_; }
    void Abort() { abort_ = true; }

    // E_FAIL beyond the bytes downloaded.
    HRESULT SetPointer(LONGLONG position) override;
    HRESULT Read(BYTE* buffer, DWORD count, BOOL aligned, DWORD* countRead) override;
    // The bytes downloaded once the download has ended, 0 while it goes on; available
    // is what has arrived.
    LONGLONG Size(LONGLONG* available) override;

private:
    std::atomic<bool> abort_{false};
    LONG urlMode_ = 1;
    LONG begin_ = 0;
    std::string fullUrl_;
    std::string baseUrl_;
    FlvDownloader downloader_;
};

class FlvHttpSource : public WithInterfaces<AsyncReader, IFileSourceFilter, IAMOpenProgress, IDownloadControl> {
public:
    static constexpr CLSID Clsid = MakeGuid("C01E19A2-0577-4535-A421-484D77045F31");
    // The subtype of the stream it offers.
    static constexpr GUID StreamSubtype = MakeGuid("50C8359A-8457-4823-BF82-A39449949896");

    FlvHttpSource();
    ~FlvHttpSource() override;

    // The type argument is ignored; S_OK even when the download fails (reads then fail).
    HRESULT Load(LPCWSTR url, const AM_MEDIA_TYPE* type) override;
    HRESULT GetCurFile(LPWSTR* name, AM_MEDIA_TYPE* type) override;
    // In 100-ns units: the length from the current begin, and the downloaded time.
    HRESULT QueryProgress(LONGLONG* total, LONGLONG* current) override;
    HRESULT AbortOperation() override;

    HRESULT SetUrlMode(LONG mode) override;
    HRESULT GetTotalTime(LONG* milliseconds) override;
    HRESULT GetBeginTime(LONG* milliseconds) override;
    HRESULT GetDownloadedTime(LONG* milliseconds) override;
    HRESULT IsSeekable(LONG* seekable) override;
    HRESULT RestartAt(LONG milliseconds) override;
    HRESULT CheckAvailable(LONGLONG position) override;

private:
    FlvHttpStream stream_;
    std::wstring url_;
};

// E_OUTOFMEMORY when allocation fails, CLASS_E_NOAGGREGATION with an outer object.
ComPtr<FlvHttpSource> CreateFlvHttpSource(IUnknown* outer, HRESULT* hr);
