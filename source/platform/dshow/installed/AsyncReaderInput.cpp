/*
 * Lets FFmpeg read a stream through a DirectShow IAsyncReader. Reader hands out this object as the
 * opaque pointer beside three static callbacks, which cast it back. StartOperation sets the
 * deadline that Read and Interrupted test, and Read and Seek share position_.
 */
#include "platform/dshow/installed/AsyncReaderInput.h"

#include <algorithm>
#include <cerrno>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

AsyncReaderInput::AsyncReaderInput(IAsyncReader* reader, std::chrono::milliseconds timeout)
        : reader_(reader),
          timeout_(timeout)
{
    StartOperation();
}

MediaInputReader AsyncReaderInput::Reader()
{
    return {this, Read, Seek, Interrupted};
}

void AsyncReaderInput::StartOperation()
{
    deadline_ = (std::chrono::steady_clock::now() + timeout_).time_since_epoch().count();
}

int AsyncReaderInput::Interrupted(void* opaque)
{
    auto* input = static_cast<AsyncReaderInput*>(opaque);
    return std::chrono::steady_clock::now().time_since_epoch().count() >= input->deadline_ ? 1 : 0;
}

int AsyncReaderInput::Read(void* opaque, std::uint8_t* buffer, int size)
{
    auto* input = static_cast<AsyncReaderInput*>(opaque);
    // Tested before going upstream; a SyncRead already under way is not cut short by it.
    if (Interrupted(opaque))
        return AVERROR_EXIT;
    LONGLONG total = 0;
    LONGLONG available = 0;
    if (FAILED(input->reader_->Length(&total, &available)))
        return AVERROR(EIO);
    const LONGLONG end = available > 0 ? available : total;
    if (input->position_ >= end || size <= 0)
        return AVERROR_EOF;
    // Asking for 32768 bytes at position 4000 with the end at 5000 reads 1000. The cap matters
    // because SyncRead's S_FALSE for a short read passes as success and position_ moves by the
    // full length.
    const LONG length = static_cast<LONG>(std::min<LONGLONG>(size, end - input->position_));
    if (FAILED(input->reader_->SyncRead(input->position_, length, buffer)))
        return AVERROR(EIO);
    input->position_ += length;
    return length;
}

std::int64_t AsyncReaderInput::Seek(void* opaque, std::int64_t offset, int whence)
{
    auto* input = static_cast<AsyncReaderInput*>(opaque);
    LONGLONG total = 0;
    LONGLONG available = 0;
    if (FAILED(input->reader_->Length(&total, &available)))
        return AVERROR(EIO);
    // This is a question about the size, not a move, so position_ stays put.
    if (whence & AVSEEK_SIZE)
        return total > 0 ? total : AVERROR(ENOSYS);
    std::int64_t position = 0;
    // AVSEEK_FORCE is a flag added to the mode and has to be masked off before comparing.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        position = offset;
        break;
    case SEEK_CUR:
        position = input->position_ + offset;
        break;
    case SEEK_END:
        if (total <= 0)
            return AVERROR(ENOSYS);
        position = total + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (position < 0)
        return AVERROR(EINVAL);
    // A position past the end is accepted; the next Read there answers AVERROR_EOF.
    input->position_ = position;
    return position;
}
