#pragma once
// Decoded pictures into the buffers of an uncompressed output type: a planar one (YV12,
// IYUV/I420 or NV12, laid out as PlanarPicture.h says) or RGB32 (bottom-up for a
// positive height, top-down for a negative one). The buffer's row length is the type's
// bitmap width, which may be wider than the picture. The conversion is libswscale's
// (a plain copy of the planes when the decoder's layout is the type's), made again
// when the decoded size or layout changes, and scales a picture whose size changed
// mid-stream to the type's size.
#include "platform/dshow/core/Types.h"
#include "platform/dshow/installed/PlanarPicture.h"
#include "platform/gfx/BitmapInfo.h"
#include "platform/mediafile/AvHandles.h"

#include <memory>
#include <optional>

class PictureConverter {
public:
    // Null for a type that is neither planar nor RGB32 with a fitting bitmap header, or
    // a picture (width x height) that does not fit its rows.
    static std::unique_ptr<PictureConverter> Create(const AM_MEDIA_TYPE& type, int width, int height);

    // The bitmap header of a picture of that size: planar (top-down) or bottom-up
    // RGB32, by the subtype.
    static BITMAPINFOHEADER PictureHeader(const GUID& subtype, int width, int height);

    // `planar` empty: RGB32.
    PictureConverter(std::optional<PlanarFormat> planar, int width, int height, long rowLength, bool bottomUp);

    // The bytes of one picture of the type's layout.
    long ImageBytes() const;
    // false when the frame is damaged (no size, an unknown layout) or the target is
    // smaller than one picture.
    bool Convert(const AVFrame& frame, BYTE* target, long room);

private:
    bool Prepare(const AVFrame& frame);

    std::optional<PlanarFormat> planar_;
    int width_;
    int height_;
    long rowLength_;
    bool bottomUp_;
    SwsContextPtr scaler_;
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int sourceFormat_ = AV_PIX_FMT_NONE;
};
