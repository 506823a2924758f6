#include "platform/dshow/installed/PictureConverter.h"

#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/CodecMediaTypes.h"

#include <cstdlib>

namespace {

long HalfUp(long value)
{
    return (value + 1) / 2;
}

} // namespace

long PictureConverter::ImageBytes(bool yv12, long rowLength, long height)
{
    if (yv12)
        return rowLength * height + 2 * HalfUp(rowLength) * HalfUp(height);
    return rowLength * height * 4;
}

BITMAPINFOHEADER PictureConverter::PictureHeader(bool yv12, int width, int height)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = yv12 ? 12 : 32;
    header.biCompression = yv12 ? MakeFourcc("YV12") : BI_RGB;
    header.biSizeImage = static_cast<DWORD>(ImageBytes(yv12, width, height));
    return header;
}

std::unique_ptr<PictureConverter> PictureConverter::Create(const AM_MEDIA_TYPE& type, int width, int height)
{
    if (type.majortype != MEDIATYPE_Video)
        return nullptr;
    const bool yv12 = type.subtype == MEDIASUBTYPE_YV12;
    if (!yv12 && type.subtype != MEDIASUBTYPE_RGB32)
        return nullptr;
    const BITMAPINFOHEADER* header = BitmapHeaderOf(type);
    if (!header || header->biBitCount != (yv12 ? 12 : 32))
        return nullptr;
    const long rowLength = header->biWidth;
    const long rows = std::labs(static_cast<long>(header->biHeight));
    if (width < 1 || height < 1 || rowLength < width || rowLength > kMaxPictureSide || rows != height)
        return nullptr;
    const bool bottomUp = !yv12 && header->biHeight > 0;
    return std::make_unique<PictureConverter>(yv12, width, height, rowLength, bottomUp);
}

PictureConverter::PictureConverter(bool yv12, int width, int height, long rowLength, bool bottomUp)
        : yv12_(yv12),
          width_(width),
          height_(height),
          rowLength_(rowLength),
          bottomUp_(bottomUp)
{}

bool PictureConverter::Prepare(const AVFrame& frame)
{
    if (frame.width < 1 || frame.height < 1 || frame.width > kMaxPictureSide || frame.height > kMaxPictureSide
        || frame.format < 0)
        return false;
    if (scaler_ && frame.width == sourceWidth_ && frame.height == sourceHeight_ && frame.format == sourceFormat_)
        return true;
    scaler_.reset(Ffmpeg().sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width_,
                                          height_, yv12_ ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr,
                                          nullptr, nullptr));
    sourceWidth_ = frame.width;
    sourceHeight_ = frame.height;
    sourceFormat_ = frame.format;
    return scaler_ != nullptr;
}

bool PictureConverter::Convert(const AVFrame& frame, BYTE* target, long room)
{
    if (!target || room < ImageBytes() || !Prepare(frame))
        return false;
    uint8_t* planes[4] = {};
    int strides[4] = {};
    if (yv12_) {
        const long lumaBytes = rowLength_ * height_;
        const long chromaBytes = HalfUp(rowLength_) * HalfUp(height_);
        planes[0] = target;
        // YV12 puts V before U; FFmpeg's planar order is Y, U, V.
        planes[1] = target + lumaBytes + chromaBytes;
        planes[2] = target + lumaBytes;
        strides[0] = static_cast<int>(rowLength_);
        strides[1] = strides[2] = static_cast<int>(HalfUp(rowLength_));
    } else if (bottomUp_) {
        planes[0] = target + (height_ - 1) * rowLength_ * 4;
        strides[0] = static_cast<int>(-rowLength_ * 4);
    } else {
        planes[0] = target;
        strides[0] = static_cast<int>(rowLength_ * 4);
    }
    const int rows = Ffmpeg().sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    return rows == height_;
}
