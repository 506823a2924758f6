// Drops as the engine keeps them for controls and scripts: the data of the last drop,
// whose text is read as UTF-8 plain text (the desktop's form of Unicode text), and a
// dropped picture kept as a bitmap file while the focused element takes the drop.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/input/InputRouter.h"
#include "Lumaro/ui/pages/Page.h"
#include "platform/com/Bstr.h"
#include "platform/com/MemoryStream.h"
#include "platform/gfx/Surface.h"
#include "platform/text/Utf.h"
#include "platform/window/ClipboardFormats.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The size of a BITMAPINFOHEADER, the smallest header accepted; longer ones begin with the same
// fields and pass as well.
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kUncompressed = 0;

// Copied bytewise because the address inside the DIB need not be aligned for a 32-bit read.
std::uint32_t ReadU32(const BYTE* bytes)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The offset of the pixels in the DIB (header and palette) when the header, the palette
// and the pixels fit in size bytes; 0 when the DIB is malformed.
std::uint64_t PixelOffset(const BYTE* dib, std::uint64_t size)
{
    if (!dib || size < kInfoHeaderSize)
        return 0;
    const std::uint32_t headerSize = ReadU32(dib);
    const auto width = static_cast<std::int32_t>(ReadU32(dib + 4));
    const auto height = static_cast<std::int32_t>(ReadU32(dib + 8));
    std::uint16_t bitCount = 0;
    std::memcpy(&bitCount, dib + 14, sizeof bitCount);
    const std::uint32_t compression = ReadU32(dib + 16);
    const std::uint32_t imageSize = ReadU32(dib + 20);
    const std::uint32_t colourCount = ReadU32(dib + 32);
    // A negative height marks a DIB stored from the top row down. It is widened before the sign
    // changes, since -2147483648 has no positive 32-bit counterpart.
    const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    if (headerSize < kInfoHeaderSize || headerSize > size || width <= 0 || rows == 0
        || !IsAllowedImageSize(width, rows))
        return 0;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return 0;
    // A palette may not exceed what the pixels can address: 16 entries at 4 bits.
    if (bitCount <= 8 && colourCount > (1u << bitCount))
        return 0;
    // The palette as the bitmap file's pixel offset counts it.
    const std::uint64_t entries =
        colourCount != 0 || bitCount == 24 || bitCount == 32 ? colourCount : (std::uint64_t{1} << bitCount);
    const std::uint64_t offset = headerSize + 4 * entries;
    // Rows are padded to whole 32-bit units: 10 pixels at 24 bits are 240 bits, and (240 + 31) /
    // 32 * 4 gives 32 bytes.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
    const std::uint64_t pixels = compression == kUncompressed ? rowBytes * rows : imageSize;
    // The order matters: offset > size is ruled out before size - offset is formed, because the
    // unsigned difference would wrap round to a huge value.
    if (pixels == 0 || imageSize > size || offset > size || size - offset < pixels || size - offset < imageSize)
        return 0;
    return offset;
}

} // namespace

void InputRouter::SetDroppedData(IDataObject* data)
{
    droppedData_ = data;
}

// On success the caller owns the string and frees it; on failure *text is null.
HRESULT InputRouter::GetDroppedText(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    if (!droppedData_)
        return E_FAIL;
    const auto format = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"text/plain;charset=utf-8"));
    FORMATETC request{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (format == 0 || FAILED(droppedData_->GetData(&request, &medium)))
        return E_FAIL;
    HRESULT hr = E_FAIL;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        if (const auto* bytes = static_cast<const char*>(GlobalLock(medium.hGlobal))) {
            const std::size_t size = GlobalSize(medium.hGlobal);
            // A global block can be larger than its text, so the text ends at the first zero byte;
            // without one the whole block is read.
            const void* end = std::memchr(bytes, 0, size);
            const std::size_t length = end ? static_cast<const char*>(end) - bytes : size;
            *text = Bstr(Utf8ToWide(std::string_view(bytes, length))).Detach();
            hr = *text ? S_OK : E_OUTOFMEMORY;
            GlobalUnlock(medium.hGlobal);
        }
    }
    ReleaseStgMedium(&medium);
    return hr;
}

// Keeps the DIB as a complete bitmap file in a stream. Null clears the picture, and a malformed
// DIB gives E_INVALIDARG and leaves none either, because the former one is let go first.
HRESULT InputRouter::SetDroppedBitmap(const BYTE* bitmap, LONG size)
{
    droppedBitmap_ = nullptr;
    if (!bitmap)
        return S_OK;
    const std::uint64_t offset = size > 0 ? PixelOffset(bitmap, static_cast<std::uint64_t>(size)) : 0;
    if (offset == 0)
        return E_INVALIDARG;
    // No overflow here: size is at most 2147483647, and 14 more still fits in 32 unsigned bits.
    const std::uint32_t fileSize = static_cast<std::uint32_t>(size) + kFileHeaderSize;
    // The file counts the offset from its own start: with a 40-byte header and no palette, 40
    // becomes 54.
    const std::uint32_t bitsOffset = static_cast<std::uint32_t>(offset) + kFileHeaderSize;
    std::vector<BYTE> file(kFileHeaderSize);
    file[0] = 'B';
    file[1] = 'M';
    // The file size stands at byte 2 and the pixel offset at byte 10; the reserved bytes between
    // them keep the vector's zeros.
    std::memcpy(&file[2], &fileSize, sizeof fileSize);
    std::memcpy(&file[10], &bitsOffset, sizeof bitsOffset);
    file.insert(file.end(), bitmap, bitmap + size);
    return MemoryStream::Create(std::move(file), &droppedBitmap_);
}

// The data and the picture last only for the duration of the drop: what the focused element calls
// during Drop can read them through GetDroppedText or SetDroppedCoverArt, and both are cleared
// before the return. A non-null *target carries a reference for the caller to release.
HRESULT InputRouter::AcceptDrop(IDataObject* data, DWORD flags, IControlInput** target)
{
    if (!target)
        return E_POINTER;
    *target = nullptr;
    droppedData_ = data;
    Page* page = engine_.Pages().CurrentPage();
    if (!data || !PageInputOpen() || !page) {
        droppedData_ = nullptr;
        return S_OK;
    }
    FORMATETC request{static_cast<CLIPFORMAT>(CF_DIB), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (SUCCEEDED(data->GetData(&request, &medium))) {
        if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
            if (const auto* bytes = static_cast<const BYTE*>(GlobalLock(medium.hGlobal))) {
                const std::size_t size = GlobalSize(medium.hGlobal);
                // SetDroppedBitmap takes a LONG, so a larger block is passed over. Its result is
                // ignored, because a drop without a usable picture still goes to the element.
                if (size <= static_cast<std::size_t>(INT32_MAX))
                    SetDroppedBitmap(bytes, static_cast<LONG>(size));
                GlobalUnlock(medium.hGlobal);
            }
        }
        ReleaseStgMedium(&medium);
    }
    ComPtr<IControlInput> focused;
    // The element gets the address of this method's own copy of flags, so a change it makes does
    // not reach the caller.
    CallPageInput(page, nullptr, [&](IControlInput& group) { return group.Drop(&flags, &focused); });
    *target = focused.Detach();
    droppedBitmap_ = nullptr;
    droppedData_ = nullptr;
    return S_OK;
}
