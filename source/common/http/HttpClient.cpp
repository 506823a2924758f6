#include "common/http/HttpClient.h"

#include "common/http/HttpWaitLimits.h"

#include "common/TraceLog.h"
#include "common/http/HttpRequest.h"

namespace {

// Logs a failed call with the operation and the host only: request URLs may carry keys.
HRESULT Logged(HRESULT hr, const wchar_t* operation, const HttpRequest& request)
{
    if (FAILED(hr) && hr != E_ABORT)
        GetTraceLog().Error1(hr, operation, request.Host().c_str());
    return hr;
}

HRESULT MemoryCopy(std::vector<BYTE>& body, IStream** stream)
{
    ComPtr<IStream> created;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &created);
    if (SUCCEEDED(hr) && !body.empty())
        hr = created->Write(body.data(), static_cast<ULONG>(body.size()), nullptr);
    if (FAILED(hr))
        return hr;
    LARGE_INTEGER start{0};
    created->Seek(start, STREAM_SEEK_SET, nullptr);
    *stream = created.Detach();
    return S_OK;
}

} // namespace

HRESULT HttpGetContentType(const wchar_t* url, CancelCheck* cancel, std::wstring* contentType, std::wstring* finalUrl)
{
    return HttpGetContentType(url, cancel, contentType, finalUrl, HttpWaitLimits());
}

HRESULT HttpGetContentType(const wchar_t* url, CancelCheck* cancel, std::wstring* contentType, std::wstring* finalUrl,
                           const HttpWaitLimits& limits)
{
    HttpRequest request(cancel);
    HRESULT hr = request.Prepare(url);
    if (SUCCEEDED(hr)) {
        request.SetWaitLimits(limits);
        hr = request.Perform(nullptr);
    }
    if (SUCCEEDED(hr))
        hr = request.CheckStatus();
    if (SUCCEEDED(hr)) {
        if (contentType)
            *contentType = request.Answer().contentType;
        if (finalUrl)
            *finalUrl = request.Answer().redirectUrl;
    }
    return Logged(hr, L"HTTP content type failed", request);
}

HRESULT HttpGetStream(const wchar_t* url, bool reload, const BYTE* postData, DWORD postLength, const wchar_t* language,
                      const wchar_t* osm, CancelCheck* cancel, ProgressCallback* progress, IStream** stream,
                      ISequentialStream* dataSink, std::wstring* contentType, RedirectCheck* redirect)
{
    return HttpGetStream(url, reload, postData, postLength, language, osm, cancel, progress, stream, dataSink,
                         contentType, redirect, HttpWaitLimits());
}

HRESULT HttpGetStream(const wchar_t* url, bool, const BYTE* postData, DWORD postLength, const wchar_t* language,
                      const wchar_t* osm, CancelCheck* cancel, ProgressCallback* progress, IStream** stream,
                      ISequentialStream* dataSink, std::wstring* contentType, RedirectCheck* redirect,
                      const HttpWaitLimits& limits)
{
    if (stream)
        *stream = nullptr;
    HttpRequest request(cancel);
    HRESULT hr = request.Prepare(url);
    if (SUCCEEDED(hr)) {
        request.SetFormBody(postData, postLength);
        request.SetPrivateHeaders(language, osm);
        request.SetRedirectCheck(redirect);
        request.SetWaitLimits(limits);
        hr = request.Perform(progress);
    }
    if (SUCCEEDED(hr))
        hr = request.CheckStatus();
    std::vector<BYTE> body;
    if (SUCCEEDED(hr))
        hr = request.Receive(stream != nullptr, dataSink, progress, &body);
    if (SUCCEEDED(hr) && contentType)
        *contentType = request.Answer().contentType;
    if (SUCCEEDED(hr) && stream)
        hr = MemoryCopy(body, stream);
    return Logged(hr, L"HTTP download failed", request);
}

HRESULT HttpPostToStream(const wchar_t* url, const wchar_t* headerText, IStream* upload, CancelCheck* cancel,
                         ProgressCallback* uploadProgress, IStream** stream, ISequentialStream* dataSink)
{
    if (stream)
        *stream = nullptr;
    HttpRequest request(cancel);
    HRESULT hr = request.Prepare(url);
    if (SUCCEEDED(hr))
        hr = request.SetUpload(headerText, upload, uploadProgress);
    if (SUCCEEDED(hr))
        hr = request.Perform(nullptr);
    if (SUCCEEDED(hr))
        hr = request.CheckStatus();
    std::vector<BYTE> body;
    if (SUCCEEDED(hr))
        hr = request.Receive(stream != nullptr, dataSink, nullptr, &body);
    if (SUCCEEDED(hr) && stream) {
        ComPtr<HttpStream> answer = MakeComObject<HttpStream>(std::move(body), request.Answer());
        if (!answer)
            hr = E_OUTOFMEMORY;
        else
            *stream = answer.Detach();
    }
    return Logged(hr, L"HTTP upload failed", request);
}
