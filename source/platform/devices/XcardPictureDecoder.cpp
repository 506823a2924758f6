/*
 * Decodes compressed MPEG video and keeps the newest picture as a 32-bit DIB. Open must succeed
 * before Decode: it creates the codec session and the one AVFrame that is reused for each picture.
 * Decode and Drain both feed the session and then run TakeFrames, which empties it and passes each
 * frame to Keep. Keep converts the frame and updates the size, the image and the picture count.
 * Reset and Close leave the last image and the count alone.
 */
#include "platform/devices/XcardPictureDecoder.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/CodecMediaTypes.h"
#include "platform/dshow/installed/CodecSession.h"
#include "platform/dshow/installed/PictureConverter.h"
#include "platform/gfx/BitmapInfo.h"

#include <cstring>
#include <numeric>

namespace {

constexpr GUID Fourcc(const char (&code)[5])
{
    return SubtypeFromCode(MakeFourcc(code));
}

// MPEG-4 Visual under the FOURCCs the Xcard path hands the decoder; FFmpeg's
// decoder is found under the first.
constexpr GUID kMpeg4Subtypes[] = {Fourcc("MP4V"), Fourcc("RMP4"), Fourcc("DX50"),
                                   Fourcc("DIVX"), Fourcc("XVID"), Fourcc("FMP4")};

bool IsMpeg4(const GUID& subtype)
{
    for (const GUID& known : kMpeg4Subtypes)
        if (subtype == known)
            return true;
    return false;
}

// Divides both values by their greatest common divisor, so 720:480 becomes 3:2. The test for a
// divisor above 1 also covers 0:0, where the divisor is 0 and a division would fault.
void Reduce(LONG* x, LONG* y)
{
    const LONG divisor = std::gcd(*x, *y);
    if (divisor > 1) {
        *x /= divisor;
        *y /= divisor;
    }
}

} // namespace

XcardPictureDecoder::XcardPictureDecoder() = default;

XcardPictureDecoder::~XcardPictureDecoder()
{
    Close();
}

bool XcardPictureDecoder::Accepts(const AM_MEDIA_TYPE& type)
{
    if (type.majortype != MEDIATYPE_Video || !BitmapHeaderOf(type))
        return false;
    return type.subtype == MEDIASUBTYPE_MPEG1Payload || type.subtype == MEDIASUBTYPE_MPEG1Packet
        || type.subtype == MEDIASUBTYPE_MPEG2_VIDEO || IsMpeg4(type.subtype);
}

HRESULT XcardPictureDecoder::Open(const AM_MEDIA_TYPE& type)
{
    Close();
    if (!Accepts(type))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Works on a copy, so the caller's type keeps its own subtype while the session is opened
    // under the one FFmpeg's decoder is found by.
    CMediaType decoderType(type);
    if (IsMpeg4(type.subtype))
        decoderType.SetSubtype(kMpeg4Subtypes[0]);
    // The packet type carries the same MPEG-1 video as the payload type FFmpeg's
    // decoder is found by.
    if (type.subtype == MEDIASUBTYPE_MPEG1Packet)
        decoderType.SetSubtype(MEDIASUBTYPE_MPEG1Payload);
    HRESULT hr = CodecSession::Open(decoderType, &session_);
    if (FAILED(hr))
        return hr;
    frame_ = Ffmpeg().av_frame_alloc();
    if (!frame_) {
        session_.reset();
        return E_OUTOFMEMORY;
    }
    const BITMAPINFOHEADER* header = BitmapHeaderOf(type);
    size_.width = header->biWidth;
    // A negative biHeight marks a top-down bitmap, so the sign is dropped to get the picture's
    // height.
    size_.height = std::labs(static_cast<long>(header->biHeight));
    formatAspectX_ = 0;
    formatAspectY_ = 0;
    // MPEG2VIDEOINFO begins with a VIDEOINFOHEADER2, so one cast serves both format types. The
    // length check keeps the aspect fields from being read past a short format block.
    if ((type.formattype == FORMAT_VideoInfo2 || type.formattype == FORMAT_MPEG2Video)
        && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        formatAspectX_ = static_cast<LONG>(info->dwPictAspectRatioX);
        formatAspectY_ = static_cast<LONG>(info->dwPictAspectRatioY);
    }
    // The format's aspect counts only if both numbers are positive; otherwise width:height stands
    // in until Keep sees a frame.
    size_.aspectX = formatAspectX_ > 0 && formatAspectY_ > 0 ? formatAspectX_ : size_.width;
    size_.aspectY = formatAspectX_ > 0 && formatAspectY_ > 0 ? formatAspectY_ : size_.height;
    Reduce(&size_.aspectX, &size_.aspectY);
    return S_OK;
}

void XcardPictureDecoder::Close()
{
    session_.reset();
    converter_.reset();
    if (frame_)
        Ffmpeg().av_frame_free(&frame_);
}

HRESULT XcardPictureDecoder::Decode(const BYTE* data, long size, std::int64_t start)
{
    if (!session_)
        return E_UNEXPECTED;
    HRESULT hr = session_->Send(data, size, start);
    if (FAILED(hr))
        return hr;
    return TakeFrames();
}

HRESULT XcardPictureDecoder::Drain()
{
    // Draining without a session is no error, unlike Decode, since there is nothing held to
    // deliver.
    if (!session_)
        return S_OK;
    HRESULT hr = session_->Drain();
    if (FAILED(hr))
        return hr;
    return TakeFrames();
}

void XcardPictureDecoder::Reset()
{
    if (session_)
        session_->Reset();
}

HRESULT XcardPictureDecoder::TakeFrames()
{
    // One packet may complete no picture or several, so frames are taken until Receive answers
    // something other than S_OK. A success code other than S_OK means no frame was delivered and
    // ends the loop normally.
    for (;;) {
        HRESULT hr = session_->Receive(frame_);
        if (hr != S_OK)
            return FAILED(hr) ? hr : S_OK;
        const bool kept = Keep(*frame_);
        // The frame's buffers are released before the result is looked at, so the early return
        // does not leave them referenced.
        Ffmpeg().av_frame_unref(frame_);
        if (!kept)
            return E_OUTOFMEMORY;
    }
}

// Returns false only when the format buffer cannot be allocated, which TakeFrames reports as
// E_OUTOFMEMORY. A frame that has no size or cannot be converted returns true, so decoding goes on
// with the next one.
bool XcardPictureDecoder::Keep(const AVFrame& frame)
{
    if (frame.width < 1 || frame.height < 1)
        return true;
    // The converter is built for one frame size, so it is made at the first frame and again when
    // the stream changes its dimensions.
    if (!converter_ || frame.width != size_.width || frame.height != size_.height) {
        size_.width = frame.width;
        size_.height = frame.height;
        CMediaType rgb(MEDIATYPE_Video);
        rgb.SetSubtype(MEDIASUBTYPE_RGB32);
        rgb.SetFormatType(FORMAT_VideoInfo);
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(rgb.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (!info)
            return false;
        *info = VIDEOINFOHEADER{};
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biWidth = frame.width;
        info->bmiHeader.biHeight = frame.height;
        info->bmiHeader.biPlanes = 1;
        info->bmiHeader.biBitCount = 32;
        info->bmiHeader.biCompression = BI_RGB;
        converter_ = PictureConverter::Create(rgb, frame.width, frame.height);
        if (!converter_)
            return true;
    }
    // An aspect given by the connection's format wins over the stream's. Otherwise the pixel shape
    // scales the frame: 720x480 with 8:9 pixels gives 5760:4320, reduced to 4:3. A missing pixel
    // shape counts as square.
    if (formatAspectX_ <= 0 || formatAspectY_ <= 0) {
        const bool square = frame.sample_aspect_ratio.num <= 0 || frame.sample_aspect_ratio.den <= 0;
        size_.aspectX = static_cast<LONG>(frame.width) * (square ? 1 : frame.sample_aspect_ratio.num);
        size_.aspectY = static_cast<LONG>(frame.height) * (square ? 1 : frame.sample_aspect_ratio.den);
        Reduce(&size_.aspectX, &size_.aspectY);
    }
    const long pixelBytes = converter_->ImageBytes();
    image_.resize(sizeof(BITMAPINFOHEADER) + pixelBytes);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = frame.width;
    header.biHeight = frame.height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(pixelBytes);
    std::memcpy(image_.data(), &header, sizeof header);
    // The buffer has already been resized and its header overwritten, so a failed conversion
    // empties it rather than leave a header over pixels that do not belong to it.
    if (!converter_->Convert(frame, image_.data() + sizeof header, pixelBytes)) {
        image_.clear();
        return true;
    }
    ++pictures_;
    return true;
}
