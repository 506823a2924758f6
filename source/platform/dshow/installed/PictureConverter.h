#pragma once
// Decoded pictures into the buffers of an uncompressed output type: YV12 (the Y plane,
// then V, then U, each chroma plane half the width and height, rounded up) or RGB32
// (bottom-up for a positive height, top-down for a negative one). The buffer's row
// length is the type's bitmap width, which may be wider than the picture. The
// conversion is libswscale's, made again when the decoded size or layout changes, and
// scales a picture whose size changed mid-stream to the type's size.
#include "platform/dshow/core/Types.h"
#include "platform/gfx/BitmapInfo.h"
#include "platform/mediafile/AvHandles.h"

#include <memory>

class PictureConverter {
public:
    // Null for a type that is neither YV12 nor RGB32 with a fitting bitmap header, or a
    // picture (width x height) that does not fit its rows.
    static std::unique_ptr<PictureConverter> Create(const AM_MEDIA_TYPE& type, int width, int height);

    // The bytes of one picture of the type's layout.
    static long ImageBytes(bool yv12, long rowLength, long height);
    // The bitmap header of a YV12 or bottom-up RGB32 picture of that size.
    static BITMAPINFOHEADER PictureHeader(bool yv12, int width, int height);

    PictureConverter(bool yv12, int width, int height, long rowLength, bool bottomUp);

    long ImageBytes() const { return ImageBytes(yv12_, rowLength_, height_); }
    // false when the frame is damaged (no size, an unknown layout) or the target is
    // smaller than one picture.
    bool Convert(const AVFrame& frame, BYTE* target, long room);

private:
    bool Prepare(const AVFrame& frame);

    bool yv12_;
    int width_;
    int height_;
    long rowLength_;
    bool bottomUp_;
    SwsContextPtr scaler_;
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int sourceFormat_ = AV_PIX_FMT_NONE;
};
