#pragma once
// The pull-mode source of a media file on an HTTP server that honours byte ranges:
// every positioned read of the downstream parser becomes a read of one open response,
// and a read away from where that response stands sends a new ranged GET. Load types
// the stream by the URL's extension or by its first 256 bytes (MediaTypeTable). The
// factory creates it by class identifier; it is never registered with COM.
#include "Lumaro/graph/filters/AsyncReader.h"
#include "Lumaro/graph/sources/HttpRangeRequest.h"
#include "platform/dshow/core/SourceInterfaces.h"
#include "platform/kernel/CriticalSection.h"

#include <atomic>
#include <string>

class CHTTPStream : public LockedAsyncStream {
public:
    CHTTPStream() : request_(abort_) {}

    // Connects and reads the resource's length and type: E_FAIL when the URL cannot be
    // read, the first request fails twice, or the server answers without a range or
    // with length 0. The type is left at MEDIATYPE_Stream and GUID_NULL when no row of
    // the table types the stream.
    HRESULT Open(const std::wstring& url, GUID* majorType, GUID* subtype);
    // Makes a blocked read return within 50 ms; every later read fails with E_ABORT.
    void Abort() { abort_ = true; }

    // S_FALSE, the position unchanged, outside 0 to the total length.
    HRESULT SetPointer(LONGLONG position) override;
    // Up to three attempts, each after the first reconnecting at the read position.
    HRESULT Read(BYTE* buffer, DWORD count, BOOL aligned, DWORD* countRead) override;
    LONGLONG Size(LONGLONG* available) override;

private:
    std::atomic<bool> abort_{false};
    LONGLONG position_ = 0;
    LONGLONG totalLength_ = 0;
    HTTPRequest request_;
};

class HttpStreamSource : public WithInterfaces<AsyncReader, IFileSourceFilter, IAMOpenProgress> {
public:
    static constexpr CLSID Clsid = MakeGuid("C5C29AFA-7273-4B1C-BBC3-667907113E3B");

    HttpStreamSource();
    ~HttpStreamSource() override;

    // The type argument is ignored; E_FAIL when the stream does not open.
    HRESULT Load(LPCWSTR url, const AM_MEDIA_TYPE* type) override;
    // The URL cut to 259 characters; the type is not written.
    HRESULT GetCurFile(LPWSTR* name, AM_MEDIA_TYPE* type) override;
    // Both are the total length: loading ends with Load.
    HRESULT QueryProgress(LONGLONG* total, LONGLONG* current) override;
    HRESULT AbortOperation() override;

private:
    CHTTPStream stream_;
    std::wstring url_;
};

// E_OUTOFMEMORY when allocation fails, CLASS_E_NOAGGREGATION with an outer object.
ComPtr<HttpStreamSource> CreateHttpStreamSource(IUnknown* outer, HRESULT* hr);

// The URL as GetCurFile gives it: a copy in task memory of at most 259 characters.
HRESULT CopySourceUrl(const std::wstring& url, LPWSTR* name);
