#pragma once
// FFmpeg's reader over an http or https URL. The first request asks for the whole
// resource ("Range: bytes=0-") and gives the total (Content-Range, else
// Content-Length); a read where the open answer stands continues it, and a read
// anywhere else sends one new ranged GET from that position, whose answer must start
// there. Each blocking call gives up when the abort flag is set or the time-out of the
// operation under way passes; the transfer asks the same check at least every 50 ms.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/HResult.h"
#include "platform/mediafile/MediaInput.h"

namespace http {
class HttpTransfer;
}

class HttpStreamReader {
public:
    HttpStreamReader(std::string url, std::chrono::milliseconds timeout, const std::atomic<bool>& abort);
    ~HttpStreamReader();
    HttpStreamReader(const HttpStreamReader&) = delete;
    HttpStreamReader& operator=(const HttpStreamReader&) = delete;

    // Sends the first request: S_OK once its answer's headers are in; E_ABORT after the
    // abort flag; VFW_E_NOT_FOUND for an answer other than 200 or 206 from byte 0;
    // E_FAIL when the server cannot be reached or does not answer in time.
    HRESULT Open();
    // The callbacks for OpenMediaReader; this object must outlive the demuxer.
    MediaInputReader Reader();
    // Starts the deadline of the next operation (the open, a read, a seek).
    void StartOperation();

    // The resource's length; -1 unknown.
    std::int64_t Total() const { return total_; }
    // The bytes received so far, over every request.
    std::int64_t Received() const { return received_; }

private:
    static int Read(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);
    static int Interrupted(void* opaque);

    // A new GET from the position; S_OK when its answer carries the bytes from there.
    HRESULT Request(std::int64_t position);
    bool ShouldStop() const;

    const std::string url_;
    const std::chrono::milliseconds timeout_;
    const std::atomic<bool>& abort_;
    std::atomic<std::chrono::steady_clock::rep> deadline_{0};
    std::unique_ptr<http::HttpTransfer> transfer_;
    // Where the open answer's next byte belongs.
    std::int64_t transferPosition_ = 0;
    std::int64_t position_ = 0;
    std::atomic<std::int64_t> total_{-1};
    std::atomic<std::int64_t> received_{0};
};
