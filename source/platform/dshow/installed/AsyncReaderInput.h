#pragma once
// FFmpeg's reader over an upstream pin's IAsyncReader. SyncRead takes a position, so
// this reader keeps its own and FFmpeg may seek anywhere (it does, backwards, while
// probing). Each read asks for the length again and stops at the bytes available, so
// a file that is still growing (total 0) reads as far as it has got. Every blocking
// call gives up once the deadline of the operation under way passes.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/com/ComPtr.h"
#include "platform/dshow/core/SampleInterfaces.h"
#include "platform/mediafile/MediaInput.h"

class AsyncReaderInput {
public:
    AsyncReaderInput(IAsyncReader* reader, std::chrono::milliseconds timeout);
    AsyncReaderInput(const AsyncReaderInput&) = delete;
    AsyncReaderInput& operator=(const AsyncReaderInput&) = delete;

    // The callbacks for OpenMediaReader; this object must outlive the demuxer.
    MediaInputReader Reader();
    // Starts the deadline of the next operation (the open, a read, a seek).
    void StartOperation();

private:
    static int Read(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);
    static int Interrupted(void* opaque);

    ComPtr<IAsyncReader> reader_;
    const std::chrono::milliseconds timeout_;
    std::atomic<std::chrono::steady_clock::rep> deadline_{0};
    std::int64_t position_ = 0;
};
