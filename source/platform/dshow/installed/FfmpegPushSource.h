#pragma once
// A source filter that opens an http or https URL (and, when made for it, a local
// file) with FFmpeg through a reader of ours and pushes the streams out on the
// demultiplexer's pins, with their stream selection and seeking. Other protocols
// ("mms", "rtsp", "file" ...) are refused before anything is read. Load runs on the
// caller's thread; Abort from another thread ends a Load under way, or one still to
// come, with E_ABORT.
// The header attributes of the opened file answer IWMHeaderInfo.
#include "platform/dshow/installed/FfmpegDemultiplexer.h"
#include "platform/dshow/installed/MediaHeaderAttributes.h"
#include "platform/dshow/installed/WindowsMediaInterfaces.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class HttpStreamReader;

class FfmpegPushSource : public WithInterfaces<FfmpegDemultiplexer, IFileSourceFilter, IWMHeaderInfo> {
public:
    FfmpegPushSource(const CLSID& classId, bool opensLocalFiles);
    ~FfmpegPushSource() override;

    // E_POINTER for a null name, E_UNEXPECTED once loaded, E_INVALIDARG for a name
    // this source does not open, E_ABORT after Abort, E_FAIL when the server cannot
    // be reached or stops answering, VFW_E_NOT_FOUND for a server's refusal,
    // VFW_E_UNSUPPORTED_STREAM for data FFmpeg cannot read.
    HRESULT Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type) override;

    HRESULT GetAttributeCount(WORD stream, WORD* attributes) override;
    HRESULT GetAttributeByIndex(WORD index, WORD* stream, wchar_t* name, WORD* nameLength, WMT_ATTR_DATATYPE* type,
                                BYTE* value, WORD* length) override;
    HRESULT GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length) override;

    // The longest wait of one network read (the default kDefaultReadTimeout); set
    // before Load.
    void SetReadTimeout(std::chrono::milliseconds timeout) { readTimeout_ = timeout; }

protected:
    // Ends a Load under way, or makes the next one fail at once: an abort that comes
    // just before the load starts is not lost. No effect once a Load has ended.
    void Abort();
    bool IsNetworkItem() const { return network_; }
    // "http" or "https" for a network item, else "file".
    const wchar_t* Protocol() const { return protocol_; }
    // The bytes received and the total (-1 unknown); for a local file both its size
    // once loaded.
    std::int64_t BytesBuffered() const;
    std::int64_t TotalBytes() const;
    // How long the transfer has run, for an estimate of the time left.
    std::chrono::steady_clock::duration LoadingTime() const;

private:
    HRESULT OpenNetwork(const std::string& url);
    HRESULT OpenLocal(const std::wstring& path);

    const bool opensLocalFiles_;
    std::chrono::milliseconds readTimeout_ = kDefaultReadTimeout;
    // Guards the abort against the end of Load, after which an abort must not reach the
    // reader that plays on.
    std::mutex abortLock_;
    bool loadEnded_ = false;
    std::atomic<bool> abort_{false};
    std::atomic<bool> loaded_{false};
    std::atomic<bool> network_{false};
    std::atomic<const wchar_t*> protocol_{L"file"};
    std::wstring file_;
    std::shared_ptr<HttpStreamReader> http_;
    std::atomic<std::int64_t> localSize_{-1};
    std::chrono::steady_clock::time_point loadStart_{};
    MediaHeaderAttributes header_;
};
