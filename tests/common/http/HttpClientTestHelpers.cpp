#include "HttpClientTestHelpers.h"

namespace http_test {

ComPtr<IStream> NewSink()
{
    ComPtr<IStream> sink;
    CreateStreamOnHGlobal(nullptr, TRUE, &sink);
    return sink;
}

std::string Content(IStream* stream)
{
    std::string text;
    if (!stream)
        return text;
    LARGE_INTEGER start{0};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof(buffer), &read)) && read > 0)
        text.append(buffer, read);
    return text;
}

ComPtr<IStream> StreamOf(const std::string& text)
{
    ComPtr<IStream> stream = NewSink();
    stream->Write(text.data(), static_cast<ULONG>(text.size()), nullptr);
    LARGE_INTEGER start{0};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

} // namespace http_test
