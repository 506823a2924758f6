#pragma once
// The whole content of a stream as bytes: read from its start, and the stream left at
// its start again, so a test can read what a writer put there and pass it on.
#include "platform/com/Stream.h"

#include <string>

namespace test_support {

inline std::string ReadWholeStream(IStream* stream)
{
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    std::string bytes;
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        bytes.append(buffer, read);
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return bytes;
}

} // namespace test_support
