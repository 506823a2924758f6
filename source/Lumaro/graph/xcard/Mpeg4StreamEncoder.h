#pragma once
// What the picture encoder and the transcoder share of encoding: the output buffer
// (width x height x 6 + 2,048 bytes, made once) and the VideoEncoder of the stream,
// made with the stream header on the first picture after construction or Restart.
// The bytes of the last encoded frame stay until the next Encode.
#include "Lumaro/graph/xcard/VideoEncoder.h"

#include <cstdint>
#include <memory>
#include <vector>

struct Mpeg4StreamFormat {
    int layout = 0;
    int width = 0;
    int height = 0;
    std::uint32_t timeResolution = 25;
    std::uint32_t timeIncrement = 1;
    bool interlaceRequest = false;
};

class Mpeg4StreamEncoder {
public:
    ~Mpeg4StreamEncoder();

    // Codes one picture; the first of a stream carries the stream header in front.
    // S_FALSE when the frame did not fit the buffer (no frame is kept), E_OUTOFMEMORY,
    // or the encoder's Init failure.
    HRESULT Encode(const std::uint8_t* picture, const Mpeg4StreamFormat& format, bool flip);
    // The next picture starts a new stream with a new header.
    void Restart();

    bool HasFrame() const { return size_ != 0; }
    const std::uint8_t* Data() const { return buffer_.data(); }
    std::size_t Size() const { return size_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::unique_ptr<VideoEncoder> encoder_;
    std::size_t size_ = 0;
};
