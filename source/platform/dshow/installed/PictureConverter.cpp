/*
 * Writes decoded frames into caller-supplied buffers in the row order and row length of a media
 * type. Create accepts or refuses the type and fixes the output geometry for the object's life.
 * Convert checks the buffer, has Prepare supply a scaler that fits the frame, then describes the
 * buffer to libswscale as plane pointers and strides. The scaler is kept between frames and
 * replaced when the frame's size or pixel format differs from the last one.
 */
#include "platform/dshow/installed/PictureConverter.h"

#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/CodecMediaTypes.h"

#include <cstdlib>

namespace {

long ImageBytesOf(const std::optional<PlanarFormat>& planar, long rowLength, long height)
{
    // The size follows the row length rather than the picture's width, so unused space at the end
    // of rows counts.
    if (planar)
        return static_cast<long>(PlanarPictureLayoutOf(*planar, rowLength, height).bytes);
    return rowLength * height * 4;
}

} // namespace

BITMAPINFOHEADER PictureConverter::PictureHeader(const GUID& subtype, int width, int height)
{
    // A subtype that is not planar gets an RGB32 header. The positive height set below means
    // bottom-up rows there, while planar rows run from the top regardless.
    PlanarFormat format{};
    const bool planar = PlanarFormatOf(subtype, &format);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = planar ? 12 : 32;
    // A FOURCC subtype carries its code first.
    header.biCompression = planar ? subtype.Data1 : BI_RGB;
    header.biSizeImage =
        static_cast<DWORD>(ImageBytesOf(planar ? std::optional<PlanarFormat>(format) : std::nullopt, width, height));
    return header;
}

std::unique_ptr<PictureConverter> PictureConverter::Create(const AM_MEDIA_TYPE& type, int width, int height)
{
    if (type.majortype != MEDIATYPE_Video)
        return nullptr;
    PlanarFormat format{};
    const bool planar = PlanarFormatOf(type.subtype, &format);
    if (!planar && type.subtype != MEDIASUBTYPE_RGB32)
        return nullptr;
    const BITMAPINFOHEADER* header = BitmapHeaderOf(type);
    if (!header || header->biBitCount != (planar ? 12 : 32))
        return nullptr;
    const long rowLength = header->biWidth;
    const long rows = std::labs(static_cast<long>(header->biHeight));
    // Rows may be longer than the picture, but their number must match: 640 x 480 fits a 704 x 480
    // header, not a 640 x 488 one. Requiring rowLength >= width >= 1 also rules out a negative
    // bitmap width.
    if (width < 1 || height < 1 || rowLength < width || rowLength > kMaxPictureSide || rows != height)
        return nullptr;
    const bool bottomUp = !planar && header->biHeight > 0;
    return std::make_unique<PictureConverter>(planar ? std::optional<PlanarFormat>(format) : std::nullopt, width,
                                              height, rowLength, bottomUp);
}

PictureConverter::PictureConverter(std::optional<PlanarFormat> planar, int width, int height, long rowLength,
                                   bool bottomUp)
        : planar_(planar),
          width_(width),
          height_(height),
          rowLength_(rowLength),
          bottomUp_(bottomUp)
{}

long PictureConverter::ImageBytes() const
{
    return ImageBytesOf(planar_, rowLength_, height_);
}

bool PictureConverter::Prepare(const AVFrame& frame)
{
    if (frame.width < 1 || frame.height < 1 || frame.width > kMaxPictureSide || frame.height > kMaxPictureSide
        || frame.format < 0)
        return false;
    // The test for a scaler comes first: after a failed attempt the recorded size and format may
    // match although there is none, and the next frame then tries again.
    if (scaler_ && frame.width == sourceWidth_ && frame.height == sourceHeight_ && frame.format == sourceFormat_)
        return true;
    // BGR0 is the byte order of RGB32 in memory: blue, green, red, then an unused byte.
    AVPixelFormat target = AV_PIX_FMT_BGR0;
    if (planar_)
        target = *planar_ == PlanarFormat::Nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
    scaler_.reset(Ffmpeg().sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width_,
                                          height_, target, SWS_BILINEAR, nullptr, nullptr, nullptr));
    sourceWidth_ = frame.width;
    sourceHeight_ = frame.height;
    sourceFormat_ = frame.format;
    return scaler_ != nullptr;
}

bool PictureConverter::Convert(const AVFrame& frame, BYTE* target, long room)
{
    // The room is checked before anything is written, since libswscale sees only pointers and
    // strides and cannot know where the buffer ends.
    if (!target || room < ImageBytes() || !Prepare(frame))
        return false;
    uint8_t* planes[4] = {};
    int strides[4] = {};
    if (planar_) {
        const PlanarLayout layout = PlanarPictureLayoutOf(*planar_, rowLength_, height_);
        // FFmpeg's planar order is Y, U, V; NV12's second plane is the pairs.
        planes[0] = target;
        // Using the layout's offsets lets YV12, which stores V before U, share this path with
        // IYUV.
        planes[1] = target + layout.uOffset;
        planes[2] = target + layout.vOffset;
        strides[0] = static_cast<int>(rowLength_);
        strides[1] = strides[2] = static_cast<int>(layout.chromaPitch);
    } else if (bottomUp_) {
        // Starting at the last row with a negative stride turns the picture over while scaling.
        // For 640 x 480 the first row goes to byte 479 x 2560 = 1226240, and each next one 2560
        // bytes lower.
        planes[0] = target + (height_ - 1) * rowLength_ * 4;
        strides[0] = static_cast<int>(-rowLength_ * 4);
    } else {
        planes[0] = target;
        strides[0] = static_cast<int>(rowLength_ * 4);
    }
    const int rows = Ffmpeg().sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    // sws_scale returns the number of rows written, so an error or a partial picture both count as
    // failure.
    return rows == height_;
}
