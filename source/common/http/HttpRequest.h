#pragma once
// One request of the HTTP client in the steps its callers go through: prepare (check
// and split the URL, choose the body), perform (send the headers and the body), check
// the status, receive the body. Results as in HttpClient.h. Used by one thread.
#include "common/http/HttpCallbacks.h"
#include "common/http/HttpStream.h"
#include "common/http/HttpWaitLimits.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/http/HttpTransfer.h"

#include <memory>
#include <string>
#include <vector>

class HttpRequest {
public:
    explicit HttpRequest(CancelCheck* cancel) : cancel_(cancel) {}

    // E_INVALIDARG for a scheme other than http or https, E_FAIL for a URL without a host.
    HRESULT Prepare(const wchar_t* url);
    void SetFormBody(const BYTE* data, DWORD length);
    // Makes the request a POST with the caller's header line and the bytes of upload
    // (from its start; none when it is null).
    HRESULT SetUpload(const wchar_t* headerText, IStream* upload, ProgressCallback* uploadProgress);
    void SetPrivateHeaders(const wchar_t* language, const wchar_t* osm);
    // Redirects are followed only to targets the check allows; none: to any http or https URL.
    void SetRedirectCheck(RedirectCheck* redirect) { redirect_ = redirect; }
    void SetWaitLimits(const HttpWaitLimits& limits) { limits_ = limits; }

    // Sends the request and waits for the status; downloadProgress hears 1 first
    // unless there is an upload.
    HRESULT Perform(ProgressCallback* downloadProgress);
    // E_FAIL unless the status is 2xx.
    HRESULT CheckStatus() const;
    // Reads the body; keep hands the bytes to body.
    HRESULT Receive(bool keep, ISequentialStream* dataSink, ProgressCallback* progress, std::vector<BYTE>* body);

    const HttpStream::Answer& Answer() const { return answer_; }
    // Empty before a successful Prepare.
    const std::wstring& Host() const { return host_; }

private:
    std::vector<std::string> HeaderLines() const;
    std::size_t ReadUpload(char* buffer, std::size_t size);
    bool Stopped() const { return cancel_ && cancel_->ShouldStop(); }

    CancelCheck* cancel_;
    RedirectCheck* redirect_ = nullptr;
    HttpWaitLimits limits_;
    std::string url_;
    std::wstring host_;
    bool post_ = false;
    std::vector<char> formBody_;
    std::string headerText_;
    ComPtr<IStream> upload_;
    ProgressCallback* uploadProgress_ = nullptr;
    ULONGLONG uploadTotal_ = 0;
    ULONGLONG uploadSent_ = 0;
    std::string language_;
    std::string osm_;
    std::unique_ptr<http::HttpTransfer> transfer_;
    HttpStream::Answer answer_;
};
