/*
 * Runs one HTTP exchange over http::HttpTransfer. Prepare and the setters only store what Perform
 * later turns into a transfer request; Perform starts the transfer and fills answer_ from the
 * response head. Receive then reads the body from the same transfer_, so it needs a successful
 * Perform before it. A cancel check, when given, is polled before and during the transfer, in the
 * upload callback and in the receive loop.
 */
#include "common/http/HttpRequest.h"

#include "common/TextEncoders.h"
#include "common/UrlScheme.h"
#include "common/http/UrlHost.h"
#include "platform/kernel/LastError.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr char kUserAgent[] = "Lumaro4.2";
constexpr std::size_t kReadStep = 256;
constexpr std::size_t kUploadStep = 1024;
constexpr std::size_t kGrowStep = 4096;
// Bound on a body kept in memory, 10 MiB. A body that only goes to a sink has no bound.
constexpr LONGLONG kMaxKeptBody = 10485760;
constexpr float kSlowUntil = 0.6f;

std::string Utf8(const wchar_t* text)
{
    std::string text8;
    WideToUtf8(text, text8);
    return text8;
}

// The lines of a header text, without their CR LF and without empty lines.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        // A CR LF pair ends one line, not two: the search stops at the CR, the next round starts
        // at the LF and finds an empty piece, which is dropped here.
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

HRESULT HttpRequest::Prepare(const wchar_t* url)
{
    // A wstring_view must not be built from a null pointer, so a null url is examined as an empty
    // text.
    const std::wstring_view text = url ? url : L"";
    if (!HasHttpScheme(text))
        return E_INVALIDARG;
    UrlHostParts parts;
    if (!ParseUrlHost(text, parts))
        return E_FAIL;
    // Stored only after both checks, so a failed Prepare leaves the earlier URL and host in place.
    url_ = Utf8(url);
    host_ = std::move(parts.host);
    return S_OK;
}

void HttpRequest::SetFormBody(const BYTE* data, DWORD length)
{
    // Without bytes nothing changes, so the request does not become a POST through an empty form.
    if (data && length > 0) {
        formBody_.assign(data, data + length);
        post_ = true;
    }
}

HRESULT HttpRequest::SetUpload(const wchar_t* headerText, IStream* upload, ProgressCallback* uploadProgress)
{
    headerText_ = Utf8(headerText);
    uploadProgress_ = uploadProgress;
    // Set before the stream is looked at: a null upload still gives a POST, just without a body
    // from a stream.
    post_ = true;
    if (!upload)
        return S_OK;
    // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here; only the
    // size is needed.
    STATSTG statistics{};
    const HRESULT hr = upload->Stat(&statistics, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    upload_ = upload;
    uploadTotal_ = statistics.cbSize.QuadPart;
    return S_OK;
}

void HttpRequest::SetPrivateHeaders(const wchar_t* language, const wchar_t* osm)
{
    language_ = Utf8(language);
    osm_ = Utf8(osm);
}

std::vector<std::string> HttpRequest::HeaderLines() const
{
    // An upload takes precedence over form bytes, as it does in Perform, so that the length sent
    // belongs to the body sent.
    const ULONGLONG bodyLength = upload_ ? uploadTotal_ : formBody_.size();
    std::vector<std::string> lines = {"Connection: Keep-Alive", "Accept: */*",
                                      std::string("User-Agent: ") + kUserAgent};
    // The caller's header text replaces the default Content-Type. A form body of 3 bytes without
    // such text gives the form type and Content-Length: 3.
    if (!headerText_.empty()) {
        for (std::string& line : SplitLines(headerText_))
            lines.push_back(std::move(line));
    } else if (bodyLength != 0) {
        lines.push_back("Content-Type: application/x-www-form-urlencoded");
    }
    if (bodyLength != 0)
        lines.push_back("Content-Length: " + std::to_string(bodyLength));
    if (!language_.empty())
        lines.push_back("LumaroLanguage: " + language_);
    if (!osm_.empty())
        lines.push_back("LumaroOSM: " + osm_);
    return lines;
}

std::size_t HttpRequest::ReadUpload(char* buffer, std::size_t size)
{
    // Reports what earlier calls delivered, so 4096 bytes in steps of 1024 show 0, 25, 50 and 75.
    // The test for a total above zero also keeps the division valid.
    if (uploadProgress_ && uploadTotal_ > 0)
        uploadProgress_->OnProgress(static_cast<LONG>(uploadSent_ * 100 / uploadTotal_));
    ULONG read = 0;
    // Small steps let progress and the cancel check come up often, even when the transfer offers a
    // large buffer.
    if (FAILED(upload_->Read(buffer, static_cast<ULONG>(std::min(size, kUploadStep)), &read)))
        return http::kStopUpload;
    // Zero tells the transfer that the body has ended, while kStopUpload breaks the upload off.
    if (read == 0)
        return 0;
    if (Stopped())
        return http::kStopUpload;
    uploadSent_ += read;
    return read;
}

HRESULT HttpRequest::Perform(ProgressCallback* downloadProgress)
{
    if (Stopped())
        return E_ABORT;
    http::TransferRequest request;
    request.url = url_;
    request.headers = HeaderLines();
    request.post = post_;
    request.connectTimeout = limits_.connect;
    request.receiveTimeout = limits_.receive;
    if (redirect_) {
        request.redirectCheck = [this](const std::string& target) {
            return redirect_->MayFollow(Utf8ToWide(target).c_str()) != FALSE;
        };
    }
    if (upload_) {
        // The stream may stand anywhere after earlier use, and bodyLength counts from its start.
        LARGE_INTEGER start{0};
        upload_->Seek(start, STREAM_SEEK_SET, nullptr);
        request.bodyReader = [this](char* buffer, std::size_t size) { return ReadUpload(buffer, size); };
        request.bodyLength = static_cast<std::int64_t>(uploadTotal_);
    } else {
        request.body = formBody_;
        if (downloadProgress)
            downloadProgress->OnProgress(1);
    }
    // Kept in a member because the body is still to be read from it when Perform has returned.
    transfer_ = std::make_unique<http::HttpTransfer>(std::move(request));
    const http::TransferResult result = transfer_->Start([this] { return Stopped(); });
    if (result == http::TransferResult::Stopped)
        return E_ABORT;
    if (result != http::TransferResult::Ok)
        return E_FAIL;
    // ReadUpload reports before it reads, so its last report can be below 100; this one completes
    // the count.
    if (upload_ && uploadProgress_)
        uploadProgress_->OnProgress(100);
    if (Stopped())
        return E_ABORT;
    const http::TransferResponse& response = transfer_->Response();
    answer_.statusCode = static_cast<LONG>(response.status);
    answer_.contentType = Utf8ToWide(response.contentType);
    // answer_ holds a 32-bit LONG, so larger lengths are capped; -1 for an unknown length passes
    // through.
    answer_.contentLength =
        response.contentLength > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(response.contentLength);
    if (response.finalUrl != url_)
        answer_.redirectUrl = Utf8ToWide(response.finalUrl);
    return S_OK;
}

HRESULT HttpRequest::CheckStatus() const
{
    // Integer division keeps the hundreds: 204 gives 2 and passes, 304 gives 3 and fails, as does
    // the initial 0.
    return answer_.statusCode / 100 == 2 ? S_OK : E_FAIL;
}

HRESULT HttpRequest::Receive(bool keep, ISequentialStream* dataSink, ProgressCallback* progress,
                             std::vector<BYTE>* body)
{
    const LONGLONG length = transfer_->Response().contentLength;
    // An announced empty body ends here, with body untouched and no progress call.
    if (length == 0)
        return S_OK;
    if (keep && length >= kMaxKeptBody)
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    std::vector<BYTE> kept;
    // The extra byte leaves room for the read that finds the end. With a length of 300 the
    // capacity is 301: after 300 bytes one more byte is asked for, and a count of 0 ends the loop.
    std::size_t capacity = keep && length > 0 ? static_cast<std::size_t>(length) + 1 : kGrowStep;
    LONGLONG received = 0;
    float share = 0.0f;
    char chunk[kReadStep];
    auto stop = [this] { return Stopped(); };
    for (;;) {
        // A stop leaves the loop but is no error here: the bytes received so far are handed over
        // and the result is S_OK.
        if (Stopped())
            break;
        if (progress) {
            if (length > 0) {
                share = static_cast<float>(received) / static_cast<float>(length);
            } else {
                // With no length to measure against, the share grows by a tenth per read to about
                // 0.6 and then covers half of what is left: 0.8, 0.9, 0.95.
                share = share < kSlowUntil ? share + 0.1f : share + (1.0f - share) / 2;
            }
            // At least 2, so that the value does not fall back to or below the 1 reported by
            // Perform.
            progress->OnProgress(std::max<LONG>(2, static_cast<LONG>(share * 100)));
        }
        const std::size_t room = keep ? std::min(kReadStep, capacity - kept.size()) : kReadStep;
        std::size_t count = 0;
        const http::TransferResult result = transfer_->Read(chunk, room, &count, stop);
        if (result == http::TransferResult::Stopped)
            break;
        if (result == http::TransferResult::Failed)
            return E_FAIL;
        if (count == 0) {
            // The counted bytes replace the announced length, which may have been missing.
            answer_.contentLength = static_cast<LONG>(std::min<LONGLONG>(received, 0x7FFFFFFF));
            break;
        }
        received += static_cast<LONGLONG>(count);
        if (dataSink)
            dataSink->Write(chunk, static_cast<ULONG>(count), nullptr);
        if (!keep)
            continue;
        kept.insert(kept.end(), chunk, chunk + count);
        // Needed besides the test on the announced length, since a body of unknown length shows
        // its size only while it arrives.
        if (static_cast<LONGLONG>(kept.size()) > kMaxKeptBody)
            return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
        // Grows as soon as it is full, so that room does not become 0 in the next round.
        if (kept.size() == capacity)
            capacity += kGrowStep;
    }
    // Without keep this empties body, as nothing was collected.
    if (body)
        *body = std::move(kept);
    if (progress)
        progress->OnProgress(100);
    return S_OK;
}
