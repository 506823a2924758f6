/*
 * Keeps the last rendered RGB32 picture in memory and answers the window and basic video
 * interfaces from stored state. SetMediaType takes size, aspect, frame time and bit rate from the
 * connection's type, and DoRenderSample copies each sample's rows into picture_, which
 * GetCurrentImage hands out as a DIB. Window properties are recorded and read back; the code here
 * draws nothing to a screen. Since callers and the streaming thread share this state, it is
 * accessed under lock_.
 */
#include "platform/dshow/installed/VideoRenderer.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/OverlayMixer.h"
#include "platform/dshow/installed/Rgb32Picture.h"

#include <algorithm>

#include <cstdlib>
#include <cstring>

namespace {

LONG RectWidth(const RECT& rect)
{
    return rect.right - rect.left;
}

LONG RectHeight(const RECT& rect)
{
    return rect.bottom - rect.top;
}

} // namespace

VideoRenderer::VideoRenderer() : WithInterfaces(Clsid)
{}

// The overlay mixer's link is tested first because its type carries no RGB32 header and would fail
// the second test.
HRESULT VideoRenderer::CheckMediaType(const CMediaType* type)
{
    if (type->majortype == MEDIATYPE_Video && type->subtype == kOverlayMixerLink)
        return S_OK;
    return Rgb32HeaderOf(*type) ? S_OK : E_FAIL;
}

HRESULT VideoRenderer::SetMediaType(const CMediaType* type)
{
    // The mixer's link names no picture: the size comes with the first frame's type.
    const BITMAPINFOHEADER* header = Rgb32HeaderOf(*type);
    CriticalSectionLock hold(lock_);
    // A type without a header sets the size to 0, which CheckConnected reports as not connected
    // until a type with a picture arrives.
    videoWidth_ = header ? header->biWidth : 0;
    // biHeight is negative for top-down pictures; the size reported is positive in both cases.
    videoHeight_ = header ? std::labs(static_cast<long>(header->biHeight)) : 0;
    aspectX_ = videoWidth_;
    aspectY_ = videoHeight_;
    // Reset first, so a type with neither video info format does not keep the previous type's
    // values.
    frameTime_ = 0;
    bitRate_ = 0;
    if (const VIDEOINFOHEADER* info = VideoInfoOf(*type)) {
        frameTime_ = info->AvgTimePerFrame;
        bitRate_ = info->dwBitRate;
    } else if (const VIDEOINFOHEADER2* info2 = VideoInfo2Of(*type)) {
        frameTime_ = info2->AvgTimePerFrame;
        bitRate_ = info2->dwBitRate;
        // The type's aspect replaces the picture size only when both parts are set: 720 by 576
        // with 16 and 9 reports 16:9, while 16 and 0 leaves 720:576.
        if (info2->dwPictAspectRatioX && info2->dwPictAspectRatioY) {
            aspectX_ = static_cast<LONG>(info2->dwPictAspectRatioX);
            aspectY_ = static_cast<LONG>(info2->dwPictAspectRatioY);
        }
    }
    // A rectangle still at its default follows the new size; one set by a caller is kept.
    if (defaultSource_)
        source_ = DefaultRect();
    if (defaultDestination_)
        destination_ = DefaultRect();
    return CBaseRenderer::SetMediaType(type);
}

// A sample without a usable header or data is passed over with S_OK, so playback goes on and the
// last picture stays.
HRESULT VideoRenderer::DoRenderSample(IMediaSample* sample)
{
    const BITMAPINFOHEADER* header = Rgb32HeaderOf(Input().CurrentMediaType());
    BYTE* data = nullptr;
    if (!header || FAILED(sample->GetPointer(&data)) || !data)
        return S_OK;
    const size_t length = static_cast<size_t>(std::max<LONG>(sample->GetActualDataLength(), 0));
    CriticalSectionLock hold(lock_);
    const size_t rowBytes = static_cast<size_t>(header->biWidth) * 4;
    // The picture's own size is kept apart from the video size, so that GetCurrentImage describes
    // exactly the rows it holds.
    pictureWidth_ = header->biWidth;
    pictureHeight_ = std::labs(static_cast<long>(header->biHeight));
    // Four bytes a pixel without padding: 640 by 480 takes 2560 * 480 = 1,228,800 bytes. The rows
    // must end up bottom-up, because GetCurrentImage gives them a positive height.
    picture_.resize(rowBytes * static_cast<size_t>(pictureHeight_));
    // A short sample leaves no picture rather than a torn one.
    if (!CopyPictureRows(*header, data, length, picture_.data(), rowBytes, false))
        picture_.clear();
    return S_OK;
}

// A count of 0 tells automation callers that there is no type information to ask for.
HRESULT VideoRenderer::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT VideoRenderer::put_Caption(BSTR caption)
{
    CriticalSectionLock hold(lock_);
    caption_ = BstrView(caption);
    return S_OK;
}

// The caller owns the new string and frees it with SysFreeString.
HRESULT VideoRenderer::get_Caption(BSTR* caption)
{
    if (!caption)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *caption = SysAllocStringLen(caption_.data(), static_cast<UINT>(caption_.size()));
    return *caption ? S_OK : E_OUTOFMEMORY;
}

// One locked setter for the LONG fields of the window state, with the field chosen by a member
// pointer; Get is its counterpart.
HRESULT VideoRenderer::Put(LONG WindowState::*field, LONG value)
{
    CriticalSectionLock hold(lock_);
    window_.*field = value;
    return S_OK;
}

HRESULT VideoRenderer::Get(LONG WindowState::*field, LONG* value)
{
    if (!value)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *value = window_.*field;
    return S_OK;
}

// Moves the window and keeps its width: 10 to 110 with a new left of 30 becomes 30 to 130. The new
// values are all worked out from the old rectangle before it is overwritten.
HRESULT VideoRenderer::put_Left(LONG left)
{
    CriticalSectionLock hold(lock_);
    RECT& position = window_.position;
    position = {left, position.top, left + RectWidth(position), position.bottom};
    return S_OK;
}

HRESULT VideoRenderer::get_Left(LONG* left)
{
    if (!left)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *left = window_.position.left;
    return S_OK;
}

// Left stays and the right edge moves, where put_Left moves both.
HRESULT VideoRenderer::put_Width(LONG width)
{
    CriticalSectionLock hold(lock_);
    window_.position.right = window_.position.left + width;
    return S_OK;
}

HRESULT VideoRenderer::get_Width(LONG* width)
{
    if (!width)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *width = RectWidth(window_.position);
    return S_OK;
}

// Keeps the height as put_Left keeps the width: 20 to 70 with a new top of 0 becomes 0 to 50.
HRESULT VideoRenderer::put_Top(LONG top)
{
    CriticalSectionLock hold(lock_);
    RECT& position = window_.position;
    position = {position.left, top, position.right, top + RectHeight(position)};
    return S_OK;
}

HRESULT VideoRenderer::get_Top(LONG* top)
{
    if (!top)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *top = window_.position.top;
    return S_OK;
}

HRESULT VideoRenderer::put_Height(LONG height)
{
    CriticalSectionLock hold(lock_);
    window_.position.bottom = window_.position.top + height;
    return S_OK;
}

HRESULT VideoRenderer::get_Height(LONG* height)
{
    if (!height)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *height = RectHeight(window_.position);
    return S_OK;
}

// The handle is recorded for get_Owner; no window is given a new parent here.
HRESULT VideoRenderer::put_Owner(OAHWND owner)
{
    CriticalSectionLock hold(lock_);
    window_.owner = owner;
    return S_OK;
}

HRESULT VideoRenderer::get_Owner(OAHWND* owner)
{
    if (!owner)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *owner = window_.owner;
    return S_OK;
}

// Recorded like the owner; no message is forwarded here.
HRESULT VideoRenderer::put_MessageDrain(OAHWND drain)
{
    CriticalSectionLock hold(lock_);
    window_.drain = drain;
    return S_OK;
}

HRESULT VideoRenderer::get_MessageDrain(OAHWND* drain)
{
    if (!drain)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *drain = window_.drain;
    return S_OK;
}

// The answer is fixed, in line with put_FullScreenMode, which refuses to change the mode.
HRESULT VideoRenderer::get_FullScreenMode(LONG* fullScreen)
{
    if (!fullScreen)
        return E_POINTER;
    *fullScreen = OAFALSE;
    return S_OK;
}

HRESULT VideoRenderer::put_FullScreenMode(LONG)
{
    // The frame, not the renderer, takes the screen.
    return E_NOTIMPL;
}

HRESULT VideoRenderer::SetWindowForeground(LONG)
{
    return S_OK;
}

HRESULT VideoRenderer::NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR)
{
    return S_OK;
}

HRESULT VideoRenderer::SetWindowPosition(LONG left, LONG top, LONG width, LONG height)
{
    CriticalSectionLock hold(lock_);
    // Stored as edges, not extents: left 10 and width 100 put the right edge at 110.
    window_.position = {left, top, left + width, top + height};
    return S_OK;
}

// Fills each output that is given, even when another is null and the answer is E_POINTER. It takes
// no lock, so the caller must hold lock_ while the rectangle is shared state.
HRESULT VideoRenderer::ReadRect(const RECT& rect, LONG* left, LONG* top, LONG* width, LONG* height)
{
    if (left)
        *left = rect.left;
    if (top)
        *top = rect.top;
    if (width)
        *width = RectWidth(rect);
    if (height)
        *height = RectHeight(rect);
    return left && top && width && height ? S_OK : E_POINTER;
}

HRESULT VideoRenderer::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height)
{
    CriticalSectionLock hold(lock_);
    return ReadRect(window_.position, left, top, width, height);
}

// No minimised or maximised state is tracked, so the restored position is the current one.
HRESULT VideoRenderer::GetRestorePosition(LONG* left, LONG* top, LONG* width, LONG* height)
{
    return GetWindowPosition(left, top, width, height);
}

// The smallest and the largest ideal size are both the video's own size.
HRESULT VideoRenderer::GetMinIdealImageSize(LONG* width, LONG* height)
{
    return GetVideoSize(width, height);
}

HRESULT VideoRenderer::GetMaxIdealImageSize(LONG* width, LONG* height)
{
    return GetVideoSize(width, height);
}

// A width of 0 stands for no connection. It reads videoWidth_ without locking, so callers hold
// lock_. The getters store their value before calling it, so the output is written even when the
// answer is VFW_E_NOT_CONNECTED.
HRESULT VideoRenderer::CheckConnected() const
{
    return videoWidth_ > 0 ? S_OK : VFW_E_NOT_CONNECTED;
}

// Converts 100-ns units to seconds: 400,000 gives 0.04, which is 25 frames a second.
HRESULT VideoRenderer::get_AvgTimePerFrame(REFTIME* time)
{
    if (!time)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *time = static_cast<REFTIME>(frameTime_) / 10000000.0;
    return CheckConnected();
}

HRESULT VideoRenderer::get_BitRate(LONG* bitRate)
{
    if (!bitRate)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *bitRate = static_cast<LONG>(bitRate_);
    return CheckConnected();
}

HRESULT VideoRenderer::get_BitErrorRate(LONG* errorRate)
{
    if (!errorRate)
        return E_POINTER;
    *errorRate = 0;
    return S_OK;
}

HRESULT VideoRenderer::get_VideoWidth(LONG* width)
{
    if (!width)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *width = videoWidth_;
    return CheckConnected();
}

HRESULT VideoRenderer::get_VideoHeight(LONG* height)
{
    if (!height)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *height = videoHeight_;
    return CheckConnected();
}

// The whole video, from the origin. Callers hold lock_, as the size could otherwise change between
// the two reads.
RECT VideoRenderer::DefaultRect() const
{
    return {0, 0, videoWidth_, videoHeight_};
}

// Handles the left and top edges; an edge other than left is treated as vertical. Setting left to
// 100 on a rectangle from 0 to 640 gives 100 to 740. Clearing the default flag stops SetMediaType
// from replacing the rectangle later.
HRESULT VideoRenderer::PutEdge(LONG RECT::*edge, bool destination, LONG value)
{
    CriticalSectionLock hold(lock_);
    RECT& rect = destination ? destination_ : source_;
    // Moving an edge keeps the extent.
    const LONG shift = value - rect.*edge;
    if (edge == &RECT::left) {
        rect.left += shift;
        rect.right += shift;
    } else {
        rect.top += shift;
        rect.bottom += shift;
    }
    (destination ? defaultDestination_ : defaultSource_) = false;
    return S_OK;
}

// Changes the size with the left or top edge fixed: width 320 on a rectangle from 100 to 740 gives
// 100 to 420. An extent of 0 or less is refused before anything changes.
HRESULT VideoRenderer::PutExtent(bool destination, bool horizontal, LONG value)
{
    if (value <= 0)
        return E_INVALIDARG;
    CriticalSectionLock hold(lock_);
    RECT& rect = destination ? destination_ : source_;
    if (horizontal)
        rect.right = rect.left + value;
    else
        rect.bottom = rect.top + value;
    (destination ? defaultDestination_ : defaultSource_) = false;
    return S_OK;
}

// Takes the lock that the overload working on a plain rectangle leaves to its caller.
HRESULT VideoRenderer::ReadRect(bool destination, LONG* left, LONG* top, LONG* width, LONG* height)
{
    CriticalSectionLock hold(lock_);
    return ReadRect(destination ? destination_ : source_, left, top, width, height);
}

HRESULT VideoRenderer::ReadValue(bool destination, Extent which, LONG* value)
{
    if (!value)
        return E_POINTER;
    // The Extent value indexes this array, so its enumerators have to stay within 0 to 3. All four
    // values are read under one lock and the wanted one is picked out.
    LONG values[4] = {};
    ReadRect(destination, &values[Left], &values[Top], &values[Width], &values[Height]);
    *value = values[which];
    return S_OK;
}

HRESULT VideoRenderer::SetSourcePosition(LONG left, LONG top, LONG width, LONG height)
{
    // Only empty or inverted rectangles are refused; the position is not compared with the video's
    // size.
    if (width <= 0 || height <= 0)
        return E_INVALIDARG;
    CriticalSectionLock hold(lock_);
    source_ = {left, top, left + width, top + height};
    defaultSource_ = false;
    return S_OK;
}

HRESULT VideoRenderer::GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height)
{
    return ReadRect(false, left, top, width, height);
}

HRESULT VideoRenderer::SetDefaultSourcePosition()
{
    CriticalSectionLock hold(lock_);
    source_ = DefaultRect();
    // The flag matters beyond this call: with it set, the next SetMediaType refits the rectangle
    // to the new size.
    defaultSource_ = true;
    return S_OK;
}

HRESULT VideoRenderer::SetDestinationPosition(LONG left, LONG top, LONG width, LONG height)
{
    if (width <= 0 || height <= 0)
        return E_INVALIDARG;
    CriticalSectionLock hold(lock_);
    // Kept as edges, and independent of the source rectangle: the two may differ in size.
    destination_ = {left, top, left + width, top + height};
    defaultDestination_ = false;
    return S_OK;
}

HRESULT VideoRenderer::GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height)
{
    return ReadRect(true, left, top, width, height);
}

HRESULT VideoRenderer::SetDefaultDestinationPosition()
{
    CriticalSectionLock hold(lock_);
    destination_ = DefaultRect();
    defaultDestination_ = true;
    return S_OK;
}

HRESULT VideoRenderer::GetVideoSize(LONG* width, LONG* height)
{
    // Both pointers are needed before anything is written, unlike ReadRect, which fills those it
    // is given.
    if (!width || !height)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *width = videoWidth_;
    *height = videoHeight_;
    return CheckConnected();
}

HRESULT VideoRenderer::GetVideoPaletteEntries(LONG, LONG, LONG*, LONG*)
{
    // RGB32 has no palette.
    return E_NOTIMPL;
}

// Meant to be called twice: with a null image it answers the size needed, then with a buffer of
// that size it writes the header and the pixels. A new picture may arrive between the calls, so
// the size is checked again in the second.
HRESULT VideoRenderer::GetCurrentImage(LONG* bufferSize, LONG* image)
{
    if (!bufferSize)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    // Empty before the first frame, and after a sample too short to fill the picture.
    if (picture_.empty())
        return E_UNEXPECTED;
    // A 640 by 480 picture needs 40 + 1,228,800 = 1,228,840 bytes.
    const size_t total = sizeof(BITMAPINFOHEADER) + picture_.size();
    if (!image) {
        *bufferSize = static_cast<LONG>(total);
        return S_OK;
    }
    // The sign is tested first, since a negative size cast to size_t would pass as a huge buffer.
    if (*bufferSize < 0 || static_cast<size_t>(*bufferSize) < total)
        return E_OUTOFMEMORY;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = pictureWidth_;
    // Positive, which marks the rows as bottom-up.
    header.biHeight = pictureHeight_;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(picture_.size());
    auto* block = reinterpret_cast<BYTE*>(image);
    std::memcpy(block, &header, sizeof(header));
    // The pixels follow the header directly, as a 32-bit BI_RGB picture has no colour table.
    std::memcpy(block + sizeof(header), picture_.data(), picture_.size());
    *bufferSize = static_cast<LONG>(total);
    return S_OK;
}

HRESULT VideoRenderer::IsUsingDefaultSource()
{
    CriticalSectionLock hold(lock_);
    // S_FALSE is a success code too, so callers have to compare with S_OK instead of using
    // SUCCEEDED.
    return defaultSource_ ? S_OK : S_FALSE;
}

HRESULT VideoRenderer::IsUsingDefaultDestination()
{
    CriticalSectionLock hold(lock_);
    return defaultDestination_ ? S_OK : S_FALSE;
}

// Gives the aspect stated by the media type, or the video's width and height when it stated none.
// The pair is not reduced: 640 by 480 is answered as 640 and 480, not 4 and 3.
HRESULT VideoRenderer::GetPreferredAspectRatio(LONG* x, LONG* y)
{
    if (!x || !y)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    *x = aspectX_;
    *y = aspectY_;
    return CheckConnected();
}
