#pragma once
// The Windows Media reader over FFmpeg. Open reads a local file (an absolute path) or
// an http or https URL on the reader's thread and reports WMT_OPENED (a URL reports
// WMT_LOCATING first); each audio and video stream with a decoder is one output.
// Start delivers the decoded samples of every output from the start position on the
// reader's thread, through OnSample, in the file's order: under a user clock as far
// as the last DeliverTime (reporting OnTime when it gets there), else at the pace of
// the samples' times. Callbacks are made without any of the reader's locks held.
#include "platform/dshow/installed/MediaHeaderAttributes.h"
#include "platform/media/WmReaderInterfaces.h"
#include "platform/media/WmReaderOutput.h"
#include "platform/mediafile/AvHandles.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HttpStreamReader;

class WmReader : public ComObject<IWMReader, IWMReaderAdvanced2, IWMReaderNetworkConfig, IWMReaderTypeNegotiation,
                                  IWMHeaderInfo> {
public:
    WmReader() = default;
    ~WmReader() override;

    // E_UNEXPECTED while another file is open or opening.
    HRESULT Open(LPCWSTR url, IWMReaderCallback* callback, void* context) override;
    HRESULT Close() override;
    HRESULT GetOutputCount(DWORD* outputs) override;
    // E_INVALIDARG for an output or a format the output does not offer.
    HRESULT SetOutputProps(DWORD output, IWMOutputMediaProps* props) override;
    HRESULT GetOutputFormatCount(DWORD output, DWORD* formats) override;
    HRESULT GetOutputFormat(DWORD output, DWORD format, IWMOutputMediaProps** props) override;
    // Only the rate 1.0 is taken; E_UNEXPECTED before the open completed.
    HRESULT Start(QWORD start, QWORD duration, float rate, void* context) override;
    HRESULT Stop() override;

    HRESULT SetUserProvidedClock(BOOL userClock) override;
    HRESULT GetUserProvidedClock(BOOL* userClock) override;
    HRESULT DeliverTime(QWORD time) override;
    HRESULT SetAllocateForOutput(DWORD output, BOOL allocate) override;
    HRESULT GetAllocateForOutput(DWORD output, BOOL* allocate) override;
    HRESULT GetMaxOutputSampleSize(DWORD output, DWORD* size) override;
    // Zero counts: nothing here is received in packets.
    HRESULT GetStatistics(WM_READER_STATISTICS* statistics) override;
    // Streaming (3) for a URL, local (1) for a file.
    HRESULT GetPlayMode(WMT_PLAY_MODE* mode) override;
    // 100 percent once open; nothing is buffered ahead.
    HRESULT GetBufferProgress(DWORD* percent, QWORD* buffering) override;
    // The bytes received of the total; a file counts as downloaded.
    HRESULT GetDownloadProgress(DWORD* percent, QWORD* bytes, QWORD* download) override;
    HRESULT GetProtocolName(wchar_t* name, DWORD* length) override;
    // Ends an open under way.
    HRESULT StopBuffering() override;
    // "EnableDiscreteOutput" (WMT_TYPE_BOOL) and "SpeakerConfig" (WMT_TYPE_DWORD) of an
    // audio output; E_INVALIDARG for anything else.
    HRESULT SetOutputSetting(DWORD output, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                             WORD length) override;

    // Kept: the transfer reads as it goes and buffers nothing ahead.
    HRESULT SetBufferingTime(QWORD buffering) override;
    HRESULT TryOutputProps(DWORD output, IWMOutputMediaProps* props) override;

    HRESULT GetAttributeCount(WORD stream, WORD* attributes) override;
    HRESULT GetAttributeByIndex(WORD index, WORD* stream, wchar_t* name, WORD* nameLength, WMT_ATTR_DATATYPE* type,
                                BYTE* value, WORD* length) override;
    HRESULT GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length) override;

private:
    enum class State { Closed, Opening, Open, Running };

    void OpenOnThread(std::wstring url);
    HRESULT OpenNetwork(const std::string& url);
    HRESULT OpenLocal(const std::wstring& path);
    void DeliverOnThread(QWORD start);
    // Decodes the next packet (or drains at the end); false at the end of the file.
    bool DecodeNext(std::vector<std::pair<DWORD, WmDecodedSample>>& samples);
    // Waits until the sample is due; false when stopped.
    bool WaitUntilDue(std::int64_t time, QWORD start, std::chrono::steady_clock::time_point began);
    void DeliverSample(DWORD output, const WmDecodedSample& sample, bool discontinuity);
    void JoinThread();
    void Report(WMT_STATUS status, HRESULT hr);
    WmReaderOutput* OutputOf(DWORD output);

    // Guards the state, the clock and the callbacks.
    std::mutex mutex_;
    std::condition_variable wake_;
    State state_ = State::Closed;
    std::thread thread_;
    ComPtr<IWMReaderCallback> callback_;
    ComPtr<IWMReaderCallbackAdvanced> advancedCallback_;
    void* openContext_ = nullptr;
    void* startContext_ = nullptr;
    bool userClock_ = false;
    bool stopping_ = false;
    QWORD deliverTime_ = 0;
    bool timeReported_ = true;

    std::atomic<bool> abort_{false};
    std::atomic<bool> network_{false};
    // What GetProtocolName answers: "http" or "https" for a network item, else "file".
    std::atomic<const wchar_t*> protocol_{L"file"};
    std::atomic<bool> opened_{false};

    // Guards the outputs and the header; the demuxer belongs to the reader's thread.
    std::mutex outputsMutex_;
    std::vector<std::unique_ptr<WmReaderOutput>> outputs_;
    std::vector<bool> allocateForOutput_;
    MediaHeaderAttributes header_;
    std::shared_ptr<void> input_;
    std::shared_ptr<HttpStreamReader> http_;
    std::function<void()> startOperation_;
    AvIoContextPtr io_;
    AvFormatContextPtr format_;
    std::int64_t localSize_ = 0;
};
