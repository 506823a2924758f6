/*
 * Feeds a demuxer from an HTTP resource through static callbacks that get the reader back as their
 * opaque pointer. Seek only moves position_; the next Read compares it with transferPosition_ and
 * either continues the open answer or sends a new request. The callbacks do not renew the
 * deadline, so the owner must call StartOperation before each operation. The positions and the
 * transfer are plain members, so Read and Seek must not run at the same time.
 */
#include "platform/dshow/installed/HttpStreamReader.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/dshow/core/Codes.h"
#include "platform/http/HttpTransfer.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

HttpStreamReader::HttpStreamReader(std::string url, std::chrono::milliseconds timeout, const std::atomic<bool>& abort)
        : url_(std::move(url)),
          timeout_(timeout),
          abort_(abort)
{
    // deadline_ starts at 0, which ShouldStop would take as already passed, so a deadline is set
    // before a callback can ask.
    StartOperation();
}

HttpStreamReader::~HttpStreamReader() = default;

HRESULT HttpStreamReader::Open()
{
    StartOperation();
    return Request(0);
}

MediaInputReader HttpStreamReader::Reader()
{
    return {this, Read, Seek, Interrupted};
}

void HttpStreamReader::StartOperation()
{
    deadline_ = (std::chrono::steady_clock::now() + timeout_).time_since_epoch().count();
}

bool HttpStreamReader::ShouldStop() const
{
    return abort_ || std::chrono::steady_clock::now().time_since_epoch().count() >= deadline_;
}

int HttpStreamReader::Interrupted(void* opaque)
{
    return static_cast<HttpStreamReader*>(opaque)->ShouldStop() ? 1 : 0;
}

HRESULT HttpStreamReader::Request(std::int64_t position)
{
    // Dropping the old answer first means that a failed request leaves no transfer, and the next
    // Read sends a new one.
    transfer_.reset();
    http::TransferRequest request;
    request.url = url_;
    request.headers = {"Range: bytes=" + std::to_string(position) + "-", "Accept: */*"};
    request.connectTimeout = timeout_;
    request.receiveTimeout = timeout_;
    auto transfer = std::make_unique<http::HttpTransfer>(std::move(request));
    switch (transfer->Start([this] { return ShouldStop(); })) {
    case http::TransferResult::Ok:
        break;
    case http::TransferResult::Stopped:
        // The stop check covers both the abort flag and the deadline, so the flag is read again to
        // tell them apart.
        return abort_ ? E_ABORT : E_FAIL;
    case http::TransferResult::Failed:
        return E_FAIL;
    }
    const http::TransferResponse& response = transfer->Response();
    if (response.status == 206 && response.rangeFirst == position) {
        // A negative total in the answer leaves the length learned earlier in place.
        if (response.rangeTotal >= 0)
            total_ = response.rangeTotal;
    } else if (response.status == 200 && position == 0) {
        // A 200 answer carries the whole body from byte 0, so it serves only a request for
        // position 0.
        total_ = response.contentLength;
    } else {
        return position == 0 ? VFW_E_NOT_FOUND : E_FAIL;
    }
    transfer_ = std::move(transfer);
    transferPosition_ = position;
    return S_OK;
}

int HttpStreamReader::Read(void* opaque, std::uint8_t* buffer, int size)
{
    auto* reader = static_cast<HttpStreamReader*>(opaque);
    if (reader->ShouldStop())
        return AVERROR_EXIT;
    const std::int64_t total = reader->total_;
    if (size <= 0 || (total >= 0 && reader->position_ >= total))
        return AVERROR_EOF;
    // After 1000 bytes read from the start both positions are 1000. A seek to 5000 changes
    // position_ alone, so this read requests "bytes=5000-"; seeking back to 1000 before reading
    // would have kept the open answer.
    if (!reader->transfer_ || reader->transferPosition_ != reader->position_) {
        const HRESULT hr = reader->Request(reader->position_);
        if (hr == E_ABORT)
            return AVERROR_EXIT;
        // A deadline that passes inside Request arrives here as E_FAIL and becomes EIO, while one
        // that passes during the body read below gives AVERROR_EXIT.
        if (FAILED(hr))
            return AVERROR(EIO);
    }
    std::size_t received = 0;
    const http::TransferResult result =
        reader->transfer_->Read(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(size), &received,
                                [reader] { return reader->ShouldStop(); });
    if (result == http::TransferResult::Stopped)
        return AVERROR_EXIT;
    if (result == http::TransferResult::Failed) {
        reader->transfer_.reset();
        return AVERROR(EIO);
    }
    if (received == 0) {
        reader->transfer_.reset();
        return AVERROR_EOF;
    }
    reader->position_ += static_cast<std::int64_t>(received);
    reader->transferPosition_ = reader->position_;
    reader->received_ += static_cast<std::int64_t>(received);
    return static_cast<int>(received);
}

std::int64_t HttpStreamReader::Seek(void* opaque, std::int64_t offset, int whence)
{
    auto* reader = static_cast<HttpStreamReader*>(opaque);
    const std::int64_t total = reader->total_;
    // AVSEEK_SIZE asks for the length and must not move the position.
    if (whence & AVSEEK_SIZE)
        return total >= 0 ? total : AVERROR(ENOSYS);
    std::int64_t position = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        position = offset;
        break;
    case SEEK_CUR:
        if (__builtin_add_overflow(reader->position_, offset, &position))
            return AVERROR(EINVAL);
        break;
    case SEEK_END:
        if (total < 0 || __builtin_add_overflow(total, offset, &position))
            return AVERROR(ENOSYS);
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (position < 0)
        return AVERROR(EINVAL);
    // A position past the end is accepted here; when the total is known, the next Read answers end
    // of file without a request.
    reader->position_ = position;
    return position;
}
