/*
 * Presents a progressive FLV download as a source filter whose stream can be restarted at a time
 * offset. Load takes the media length from the URL's query and keeps a base URL, from which
 * RestartAt builds later requests; both hand the result to the downloader and block until the
 * request is answered or has failed. The stream's lock_ guards the mode, URLs and begin time and
 * keeps restarts from overlapping. Reads, sizes and availability checks bypass it and rely on the
 * downloader's own mutex, so a slow restart does not hold them up. The filter methods mostly
 * forward to these two objects.
 */
#include "Lumaro/graph/sources/FlvHttpSource.h"

#include "Lumaro/graph/filters/FilterCreation.h"
#include "Lumaro/graph/sources/HttpStreamSource.h"
#include "platform/dshow/core/Guids.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

namespace {
constexpr LONGLONG kProgressUnitsPerMs = 10000;

// The decimal number the text starts with, 0 when it starts with none; too large a
// number gives the largest 32-bit value.
std::int64_t LeadingDecimal(std::string_view text)
{
    std::int64_t value = 0;
    // Parsing stops at the first non-digit, so the "&" kept on a parameter does no harm: "60000&"
    // gives 60000.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<LONG>::max();
    return error == std::errc() ? value : 0;
}

LONG ClampToMilliseconds(std::int64_t value)
{
    return static_cast<LONG>(
        std::clamp<std::int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// The query's parameters in order, each with the "&" that follows it, if any.
std::vector<std::string_view> QueryParameters(std::string_view query)
{
    std::vector<std::string_view> parameters;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        // Keeping the "&" lets Load join the remaining parameters by plain appending: "len=5&id=7"
        // splits into "len=5&" and "id=7".
        const size_t end = amp == std::string_view::npos ? query.size() : amp + 1;
        parameters.push_back(query.substr(0, end));
        query.remove_prefix(end);
    }
    return parameters;
}

bool ParameterIs(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of the text, so a parameter shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}
}

void FlvHttpStream::SetUrlMode(LONG mode)
{
    // Load and RestartAt hold this lock through the whole request, so a mode change waits for them
    // and cannot alter the mode halfway through parsing.
    CriticalSectionLock hold(lock_);
    urlMode_ = mode;
}

LONG FlvHttpStream::UrlMode()
{
    CriticalSectionLock hold(lock_);
    return urlMode_;
}

void FlvHttpStream::Load(const std::wstring& url)
{
    CriticalSectionLock hold(lock_);
    fullUrl_ = WideToUtf8(url);
    baseUrl_ = fullUrl_;
    begin_ = 0;
    LONG total = 0;
    const size_t question = fullUrl_.find('?');
    if (question != std::string::npos) {
        const auto parameters = QueryParameters(std::string_view(fullUrl_).substr(question + 1));
        for (std::string_view parameter : parameters) {
            // Mode 0 gives the length in milliseconds as "len=", mode 1 in seconds as "l=", so
            // "l=90" becomes 90000. The first match wins; without one the total stays 0.
            if (urlMode_ == 0 && ParameterIs(parameter, "len=")) {
                total = ClampToMilliseconds(LeadingDecimal(parameter.substr(4)));
                break;
            }
            if (urlMode_ == 1 && ParameterIs(parameter, "l=")) {
                total = ClampToMilliseconds(LeadingDecimal(parameter.substr(2)) * 1000);
                break;
            }
        }
        // RestartAt appends its own begin and len, so the old ones are dropped here:
        // "?len=60000&id=7" leaves "?id=7". Other modes cannot restart and keep the URL whole.
        if (urlMode_ == 0) {
            baseUrl_ = fullUrl_.substr(0, question + 1);
            for (std::string_view parameter : parameters)
                if (!ParameterIs(parameter, "begin=") && !ParameterIs(parameter, "len="))
                    baseUrl_ += parameter;
        }
    }
    // The length must be set before the download starts, because the downloader copies it into the
    // downloaded time when it ends.
    downloader_.SetTotalLength(total);
    downloader_.Restart(fullUrl_);
}

HRESULT FlvHttpStream::RestartAt(LONG milliseconds)
{
    CriticalSectionLock hold(lock_);
    const LONG total = downloader_.TotalLength();
    // With no announced length the total is 0, so only a restart at 0 passes.
    if (urlMode_ != 0 || milliseconds < 0 || milliseconds > total)
        return E_FAIL;
    begin_ = milliseconds;
    // The total stays that of the whole media, so offsets count from its start however often it
    // restarts. With 60000 in total, a restart at 20000 asks for "&begin=20000&len=40000".
    downloader_.Restart(baseUrl_ + "&begin=" + std::to_string(milliseconds)
                        + "&len=" + std::to_string(total - milliseconds));
    return S_OK;
}

LONG FlvHttpStream::BeginTime()
{
    CriticalSectionLock hold(lock_);
    return begin_;
}

HRESULT FlvHttpStream::SetPointer(LONGLONG position)
{
    return downloader_.SetPointer(position);
}

HRESULT FlvHttpStream::Read(BYTE* buffer, DWORD count, BOOL, DWORD* countRead)
{
    if (countRead)
        *countRead = 0;
    if (abort_)
        return E_ABORT;
    // An empty read succeeds here, since the downloader answers E_FAIL when it delivers no bytes.
    if (count == 0)
        return S_OK;
    return downloader_.Read(buffer, count, countRead);
}

LONGLONG FlvHttpStream::Size(LONGLONG* available)
{
    bool done = false;
    const LONGLONG bytes = downloader_.BytesDownloaded(&done);
    if (available)
        *available = bytes;
    // A total of 0 while bytes are still arriving is what ByteReader takes for a growing file; the
    // real size appears once the download has ended.
    return done ? bytes : 0;
}

FlvHttpSource::FlvHttpSource() : WithInterfaces(L"FLV HTTP Source", nullptr, &stream_, nullptr)
{}

FlvHttpSource::~FlvHttpSource()
{
    stream_.Abort();
    StopReading();
}

HRESULT FlvHttpSource::Load(LPCWSTR url, const AM_MEDIA_TYPE*)
{
    if (!url)
        return E_POINTER;
    url_ = url;
    // This can block on the network, so it runs before filterLock_ is taken. A failed request
    // still gives S_OK here and shows up later as E_FAIL from CheckAvailable for positions above
    // 0.
    stream_.Load(url_);
    CriticalSectionLock hold(filterLock_);
    mediaType_ = CMediaType(MEDIATYPE_Stream);
    mediaType_.SetSubtype(StreamSubtype);
    return S_OK;
}

HRESULT FlvHttpSource::GetCurFile(LPWSTR* name, AM_MEDIA_TYPE*)
{
    return CopySourceUrl(url_, name);
}

HRESULT FlvHttpSource::QueryProgress(LONGLONG* total, LONGLONG* current)
{
    // Progress covers only the part asked for: 60000 ms in total, begun at 20000, gives 40000 *
    // 10000 = 400000000 units.
    const LONGLONG length =
        (static_cast<LONGLONG>(stream_.Downloader().TotalLength()) - stream_.BeginTime()) * kProgressUnitsPerMs;
    if (total)
        *total = length;
    // The cap matters once the download has ended: the downloaded time is then the full 60000 ms,
    // or 600000000 units, against a length of 400000000.
    if (current)
        *current = std::min(static_cast<LONGLONG>(stream_.Downloader().DownloadedTime()) * kProgressUnitsPerMs, length);
    return S_OK;
}

HRESULT FlvHttpSource::AbortOperation()
{
    stream_.Abort();
    return S_OK;
}

HRESULT FlvHttpSource::SetUrlMode(LONG mode)
{
    stream_.SetUrlMode(mode);
    return S_OK;
}

HRESULT FlvHttpSource::GetTotalTime(LONG* milliseconds)
{
    if (!milliseconds)
        return E_POINTER;
    *milliseconds = stream_.Downloader().TotalLength();
    return S_OK;
}

HRESULT FlvHttpSource::GetBeginTime(LONG* milliseconds)
{
    if (!milliseconds)
        return E_POINTER;
    *milliseconds = stream_.BeginTime();
    return S_OK;
}

HRESULT FlvHttpSource::GetDownloadedTime(LONG* milliseconds)
{
    if (!milliseconds)
        return E_POINTER;
    *milliseconds = stream_.Downloader().DownloadedTime();
    return S_OK;
}

HRESULT FlvHttpSource::IsSeekable(LONG* seekable)
{
    if (!seekable)
        return E_POINTER;
    *seekable = stream_.UrlMode() == 0 ? 1 : 0;
    return S_OK;
}

HRESULT FlvHttpSource::RestartAt(LONG milliseconds)
{
    return stream_.RestartAt(milliseconds);
}

HRESULT FlvHttpSource::CheckAvailable(LONGLONG position)
{
    // This does not take the stream's lock, so a splitter can keep polling while a restart waits
    // for its answer.
    return stream_.Downloader().CheckAvailable(position);
}

ComPtr<FlvHttpSource> CreateFlvHttpSource(IUnknown* outer, HRESULT* hr)
{
    return CreateOwnFilter<FlvHttpSource>(outer, hr);
}
