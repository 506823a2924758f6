#pragma once
// One HTTP response of a ranged resource, read from where it stands. Every request is
// a GET with "Accept: */*" and "User-Agent: Lumaro", and "Range: bytes=N-" while the
// server answers ranges; connecting and each wait for data give up after 10 s. The
// stop flag (the owner's abort) ends a blocked request or read within 50 ms.
#include "platform/com/HResult.h"
#include "platform/http/HttpTransfer.h"

#include <atomic>
#include <memory>
#include <string>

class HTTPRequest {
public:
    explicit HTTPRequest(const std::atomic<bool>& stop) : stop_(stop) {}

    // Reads the URL: an http or https URL with a host of up to 256 characters and a
    // path of up to 2,048; the extension is the text after the path's last "." when no
    // "/" or "\" follows it. E_FAIL for any other URL.
    HRESULT Connect(const std::wstring& url);
    // Makes the open response stand at the position: a new request when there is none,
    // when it stands after the position, or when it stands elsewhere and the server
    // answers ranges (sent twice before giving up); then skips forward to it.
    HRESULT Seek(LONGLONG position);
    // Up to count bytes of the open response; a short count at its end. E_FAIL without
    // a response, for count 0, or when the transfer fails.
    HRESULT Read(BYTE* buffer, DWORD count, DWORD* countRead);
    // Drops the open response; the next Seek sends a new request.
    void Close() { transfer_.reset(); }

    bool IsConnected() const { return connected_; }
    bool Ranged() const { return ranged_; }
    LONGLONG TotalLength() const { return totalLength_; }
    const std::wstring& Extension() const { return extension_; }

private:
    HRESULT Send(LONGLONG position);

    const std::atomic<bool>& stop_;
    std::string url_;
    std::wstring extension_;
    bool connected_ = false;
    bool ranged_ = true;
    LONGLONG totalLength_ = 0;
    // The byte offset in the resource of the next byte the open response delivers.
    LONGLONG responsePosition_ = 0;
    std::unique_ptr<http::HttpTransfer> transfer_;
};
