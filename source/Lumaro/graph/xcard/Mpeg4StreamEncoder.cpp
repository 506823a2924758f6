/*
 * Codes pictures into one reused buffer, with the stream header in front of the first. A coded
 * width of 0 tells Encode that the encoder still needs Init, the only call that receives the
 * layout and timing; a new format therefore needs Restart first. size_ is set only after a picture
 * succeeds.
 */
#include "Lumaro/graph/xcard/Mpeg4StreamEncoder.h"

#include <new>

Mpeg4StreamEncoder::~Mpeg4StreamEncoder()
{
    Restart();
}

void Mpeg4StreamEncoder::Restart()
{
    if (encoder_)
        encoder_->Release();
    encoder_.reset();
}

HRESULT Mpeg4StreamEncoder::Encode(const std::uint8_t* picture, const Mpeg4StreamFormat& format, bool flip)
{
    // Cleared first, so every early return leaves no frame.
    size_ = 0;
    try {
        // 720 x 576 gives 2,488,320 + 2,048 = 2,490,368 bytes.
        const std::size_t capacity = static_cast<std::size_t>(format.width) * format.height * 6 + 2048;
        if (buffer_.size() != capacity)
            buffer_.assign(capacity, 0);
        if (!encoder_)
            encoder_ = std::make_unique<VideoEncoder>();
        else
            encoder_->SetOutputBuffer(buffer_.data(), buffer_.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    std::size_t header = 0;
    if (encoder_->CodedWidth() == 0) {
        encoder_->SetOutputBuffer(buffer_.data(), buffer_.size());
        const HRESULT hr = encoder_->Init(format.layout, format.width, format.height, format.timeResolution,
                                          format.timeIncrement, format.interlaceRequest);
        if (FAILED(hr)) {
            Restart();
            return hr;
        }
        encoder_->BeginStream();
        // The header is whole bytes: the picture follows it in the same buffer.
        header = encoder_->FinishOutput();
        encoder_->SetOutputBuffer(buffer_.data() + header, buffer_.size() - header);
    }
    const HRESULT hr = encoder_->EncodeFrame(picture, flip);
    const std::size_t written = encoder_->FinishOutput();
    // S_FALSE is a success code, so FAILED would miss a frame that did not fit.
    if (hr != S_OK) {
        // A new stream's header goes out again with the next picture.
        if (header != 0)
            Restart();
        return hr;
    }
    size_ = header + written;
    return S_OK;
}
