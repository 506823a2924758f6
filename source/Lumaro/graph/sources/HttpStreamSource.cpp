/*
 * Serves positioned reads of a remote file to a pull-mode filter. Load opens the stream, which
 * sends a first request at byte 0 and settles the length and media type; after that each read
 * first brings the HTTP response to the stream position and then copies from it. One lock
 * serialises opening and reading, while the abort flag is set without that lock so that a blocked
 * read can end.
 */
#include "Lumaro/graph/sources/HttpStreamSource.h"

#include "Lumaro/graph/filters/FilterCreation.h"
#include "Lumaro/graph/sources/MediaTypeTable.h"
#include "common/TraceLog.h"
#include "platform/com/TaskMem.h"
#include "platform/dshow/core/Guids.h"

#include <cstring>

namespace {
constexpr int kHttpReadAttempts = 3;
constexpr size_t kMaxSourceUrlCopy = 259;
}

HRESULT CHTTPStream::Open(const std::wstring& url, GUID* majorType, GUID* subtype)
{
    CriticalSectionLock hold(lock_);
    HRESULT hr = request_.Connect(url);
    if (SUCCEEDED(hr))
        hr = request_.Seek(0);
    // Positioned reads need both ranges and a known length, so the open fails here even when the
    // request itself succeeded.
    if (FAILED(hr) || !request_.Ranged() || request_.TotalLength() <= 0)
        return E_FAIL;
    totalLength_ = request_.TotalLength();
    position_ = 0;
    const MediaTypeTable& table = MediaTypeTable::Instance();
    const MediaTypeRow* row = table.FindByExtension(request_.Extension());
    if (!row) {
        BYTE head[MediaTypeTable::kCheckedBytes];
        DWORD count = 0;
        // Read takes lock_ a second time on this thread, which works because a critical section is
        // recursive. The bytes read also advance position_, so a reader sets its own position
        // first.
        if (SUCCEEDED(Read(head, sizeof head, FALSE, &count)))
            row = table.FindByContent(head, count);
    }
    if (row) {
        *majorType = row->majorType;
        *subtype = row->subtype;
    }
    return S_OK;
}

HRESULT CHTTPStream::SetPointer(LONGLONG position)
{
    // The end itself is a valid position: with a length of 1000, 1000 is accepted and 1001 is not.
    if (position < 0 || position > totalLength_)
        return S_FALSE;
    position_ = position;
    return S_OK;
}

HRESULT CHTTPStream::Read(BYTE* buffer, DWORD count, BOOL, DWORD* countRead)
{
    if (abort_)
        return E_ABORT;
    DWORD total = 0;
    if (countRead)
        *countRead = 0;
    if (count == 0)
        return S_OK;
    CriticalSectionLock hold(lock_);
    HRESULT hr = E_FAIL;
    for (int attempt = 1; attempt <= kHttpReadAttempts; ++attempt) {
        hr = request_.Seek(position_);
        if (SUCCEEDED(hr)) {
            DWORD got = 0;
            hr = request_.Read(buffer + total, count - total, &got);
            // Progress survives a failed attempt: if it reports 1000 of 4096 bytes, the next one
            // seeks 1000 bytes further on and asks for the remaining 3096.
            total += got;
            position_ += got;
        }
        if (SUCCEEDED(hr))
            break;
        // An aborted read is not retried: its caller is going away.
        if (abort_) {
            hr = E_ABORT;
            break;
        }
        if (attempt < kHttpReadAttempts) {
            GetTraceLog().Error(hr, L"CHTTPStream Read retry");
            // Seek would keep a response that already stands at the position, so the failed one
            // must be dropped to force a new request.
            request_.Close();
        }
    }
    if (countRead)
        *countRead = total;
    return hr;
}

LONGLONG CHTTPStream::Size(LONGLONG* available)
{
    if (available)
        *available = totalLength_;
    return totalLength_;
}

HttpStreamSource::HttpStreamSource() : WithInterfaces(L"HTTP Source", nullptr, &stream_, nullptr)
{}

HttpStreamSource::~HttpStreamSource()
{
    // The abort precedes StopReading so that a read waiting on the network can end. Both run while
    // stream_ still exists, since members are destroyed after this body.
    stream_.Abort();
    StopReading();
}

HRESULT HttpStreamSource::Load(LPCWSTR url, const AM_MEDIA_TYPE*)
{
    if (!url)
        return E_POINTER;
    url_ = url;
    GUID major = MEDIATYPE_Stream;
    GUID subtype = GUID_NULL;
    if (FAILED(stream_.Open(url_, &major, &subtype)))
        return E_FAIL;
    // Taken only after the open, so that network waits do not hold the filter's lock.
    CriticalSectionLock hold(filterLock_);
    mediaType_ = CMediaType(major);
    mediaType_.SetSubtype(subtype);
    return S_OK;
}

HRESULT HttpStreamSource::GetCurFile(LPWSTR* name, AM_MEDIA_TYPE*)
{
    return CopySourceUrl(url_, name);
}

HRESULT HttpStreamSource::QueryProgress(LONGLONG* total, LONGLONG* current)
{
    const LONGLONG length = stream_.Size(nullptr);
    if (total)
        *total = length;
    if (current)
        *current = length;
    return S_OK;
}

HRESULT HttpStreamSource::AbortOperation()
{
    stream_.Abort();
    return S_OK;
}

ComPtr<HttpStreamSource> CreateHttpStreamSource(IUnknown* outer, HRESULT* hr)
{
    return CreateOwnFilter<HttpStreamSource>(outer, hr);
}

HRESULT CopySourceUrl(const std::wstring& url, LPWSTR* name)
{
    if (!name)
        return E_POINTER;
    // A URL of 300 characters gives 259 and a terminator, 520 bytes in all, which the caller
    // releases with CoTaskMemFree.
    const size_t length = std::min(url.size(), kMaxSourceUrlCopy);
    *name = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
    if (!*name)
        return E_OUTOFMEMORY;
    std::memcpy(*name, url.data(), length * sizeof(wchar_t));
    (*name)[length] = L'\0';
    return S_OK;
}
