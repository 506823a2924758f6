#include "Lumaro/graph/sources/HttpRangeRequest.h"

#include "common/TraceLog.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <chrono>

namespace {
constexpr std::chrono::milliseconds kRangeTransferTimeout{10000};
constexpr size_t kMaxUrlHost = 256;
constexpr size_t kMaxUrlPath = 2048;
constexpr DWORD kSkipPiece = 1024;
// The Windows error codes a failed read is logged with.
constexpr LONG kErrorConnectionAborted = 12030;
constexpr LONG kErrorOperationCancelled = 12017;

bool HasSchemePrefix(std::wstring_view text, std::wstring_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const wchar_t c = text[i] >= L'A' && text[i] <= L'Z' ? text[i] - L'A' + L'a' : text[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}
}

HRESULT HTTPRequest::Connect(const std::wstring& url)
{
    std::wstring_view rest(url);
    if (HasSchemePrefix(rest, L"http://"))
        rest.remove_prefix(7);
    else if (HasSchemePrefix(rest, L"https://"))
        rest.remove_prefix(8);
    else
        return E_FAIL;
    const size_t hostEnd = std::min(rest.find_first_of(L"/?#"), rest.size());
    if (hostEnd == 0 || hostEnd > kMaxUrlHost)
        return E_FAIL;
    std::wstring_view path = rest.substr(hostEnd);
    path = path.substr(0, std::min(path.find_first_of(L"?#"), path.size()));
    if (path.size() > kMaxUrlPath)
        return E_FAIL;
    extension_.clear();
    const size_t mark = path.find_last_of(L"./\\");
    if (mark != std::wstring_view::npos && path[mark] == L'.')
        extension_ = path.substr(mark + 1);
    url_ = WideToUtf8(url);
    connected_ = true;
    return S_OK;
}

HRESULT HTTPRequest::Send(LONGLONG position)
{
    transfer_.reset();
    http::TransferRequest request;
    request.url = url_;
    request.headers = {"Accept: */*", "User-Agent: Lumaro"};
    if (ranged_)
        request.headers.push_back("Range: bytes=" + std::to_string(position) + "-");
    request.connectTimeout = kRangeTransferTimeout;
    request.receiveTimeout = kRangeTransferTimeout;
    auto transfer = std::make_unique<http::HttpTransfer>(std::move(request));
    if (transfer->Start([this] { return stop_.load(); }) != http::TransferResult::Ok)
        return E_FAIL;
    const http::TransferResponse& response = transfer->Response();
    if (response.status == 206) {
        ranged_ = true;
        if (response.rangeTotal >= 0)
            totalLength_ = response.rangeTotal;
        responsePosition_ = position;
    } else if (response.status >= 200 && response.status < 300) {
        ranged_ = false;
        if (response.rangeFirst >= 0) {
            if (response.rangeTotal >= 0)
                totalLength_ = response.rangeTotal;
            ranged_ = true;
            responsePosition_ = position;
        } else {
            if (response.contentLength >= 0)
                totalLength_ = response.contentLength;
            responsePosition_ = 0;
        }
    } else {
        return E_FAIL;
    }
    transfer_ = std::move(transfer);
    return S_OK;
}

HRESULT HTTPRequest::Seek(LONGLONG position)
{
    if (!connected_)
        return E_FAIL;
    if (!transfer_ || position < responsePosition_ || (position != responsePosition_ && ranged_)) {
        HRESULT hr = Send(position);
        if (FAILED(hr))
            hr = Send(position);
        if (FAILED(hr))
            return hr;
    }
    BYTE skipped[kSkipPiece];
    while (responsePosition_ < position) {
        DWORD count = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<LONGLONG>(kSkipPiece, position - responsePosition_));
        HRESULT hr = Read(skipped, wanted, &count);
        if (FAILED(hr))
            return hr;
        // The response ended before the position.
        if (count == 0)
            return E_FAIL;
    }
    return S_OK;
}

HRESULT HTTPRequest::Read(BYTE* buffer, DWORD count, DWORD* countRead)
{
    if (!transfer_ || count == 0)
        return E_FAIL;
    DWORD total = 0;
    while (total < count) {
        size_t received = 0;
        const http::TransferResult result = transfer_->Read(reinterpret_cast<char*>(buffer) + total, count - total,
                                                            &received, [this] { return stop_.load(); });
        if (result != http::TransferResult::Ok) {
            GetTraceLog().ErrorInt(L"HTTPRequest Read error ",
                                   result == http::TransferResult::Stopped ? kErrorOperationCancelled
                                                                           : kErrorConnectionAborted);
            if (countRead)
                *countRead = total;
            return E_FAIL;
        }
        if (received == 0)
            break;
        total += static_cast<DWORD>(received);
        responsePosition_ += static_cast<LONGLONG>(received);
    }
    if (countRead)
        *countRead = total;
    return S_OK;
}
