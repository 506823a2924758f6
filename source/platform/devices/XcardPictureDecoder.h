#pragma once
// The simulated decoder's picture side: the compressed video of "Video In" (MPEG-1,
// MPEG-2, MPEG-4 Visual under any of the FOURCCs the Xcard path hands it, "RMP4"
// included) decoded with FFmpeg, the last picture kept as a packed DIB (a
// BITMAPINFOHEADER, then bottom-up 32-bit rows) for GetCurrentImage and for tests.
#include "platform/dshow/core/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

struct AVFrame;
class CodecSession;
class PictureConverter;

struct XcardPictureSize {
    LONG width = 0;
    LONG height = 0;
    // The picture's display aspect, reduced; width:height when the stream gives none.
    LONG aspectX = 0;
    LONG aspectY = 0;
};

class XcardPictureDecoder {
public:
    XcardPictureDecoder();
    ~XcardPictureDecoder();

    // Whether "Video In" takes the type: MPEG video of the Xcard splitters, MPEG-4
    // Part 2 from the AVI splitter, "RMP4" from the picture encoder.
    static bool Accepts(const AM_MEDIA_TYPE& type);

    // Opens FFmpeg's decoder for the connection's type.
    HRESULT Open(const AM_MEDIA_TYPE& type);
    void Close();
    // Decodes one sample's bytes; the pictures it completes replace the last picture.
    HRESULT Decode(const BYTE* data, long size, std::int64_t start);
    // Decodes what the decoder still holds, at the end of the stream.
    HRESULT Drain();
    // Forgets held packets, as a flush does; the last picture stays.
    void Reset();

    XcardPictureSize Size() const { return size_; }
    // The last picture as a packed DIB; empty before the first one.
    const std::vector<BYTE>& LastImage() const { return image_; }
    int PicturesDecoded() const { return pictures_; }

private:
    HRESULT TakeFrames();
    bool Keep(const AVFrame& frame);

    std::unique_ptr<CodecSession> session_;
    std::unique_ptr<PictureConverter> converter_;
    AVFrame* frame_ = nullptr;
    XcardPictureSize size_;
    // The aspect the connection's format gives, if any.
    LONG formatAspectX_ = 0;
    LONG formatAspectY_ = 0;
    std::vector<BYTE> image_;
    int pictures_ = 0;
};
