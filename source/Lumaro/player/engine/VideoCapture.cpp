// The frame grab's file: checked, decoded, reshaped and encoded.
#include "Lumaro/player/engine/VideoCapture.h"

#include "common/ImageEncoderClsid.h"
#include "platform/com/MemoryStream.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BitmapInfo.h"
#include "platform/gfx/Graphics.h"
#include "platform/text/Utf.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

constexpr int kLastCaptureNumber = 9999;
constexpr size_t kFileHeaderSize = 14;
// With both sides capped here, stride times rows in BuildBitmapFile is at most 131072 * 32768 =
// 2^32 bytes, which 64-bit arithmetic holds easily.
constexpr LONG kLargestCaptureSide = 32768;

// Stores the low byte first on any machine and at any alignment: 0x1234 becomes 34 12.
void PutWord(BYTE* at, std::uint16_t value)
{
    at[0] = static_cast<BYTE>(value);
    at[1] = static_cast<BYTE>(value >> 8);
}

void PutDword(BYTE* at, std::uint32_t value)
{
    PutWord(at, static_cast<std::uint16_t>(value));
    PutWord(at + 2, static_cast<std::uint16_t>(value >> 16));
}

// A path whose state cannot be read counts as taken, so the search goes on to the next number.
bool CaptureFileExists(const std::wstring& path)
{
    std::error_code error;
    return std::filesystem::exists(WideToUtf8(path), error) || error;
}

} // namespace

// Gaps are filled: with #1 and #3 on disk the result is #2.
std::wstring NextCaptureFileName(const std::wstring& base)
{
    for (int n = 1; n <= kLastCaptureNumber; ++n) {
        std::wstring path = base + L" #" + std::to_wstring(n) + L".jpg";
        if (!CaptureFileExists(path))
            return path;
    }
    return {};
}

// All checks come before the first write, so a refused block leaves *file as it was. The span must
// not view *file itself, because assign overwrites that storage before the block is copied.
bool BuildBitmapFile(std::span<const BYTE> packed, std::vector<BYTE>* file)
{
    BITMAPINFOHEADER header{};
    if (packed.size() < sizeof(header))
        return false;
    std::memcpy(&header, packed.data(), sizeof(header));
    const std::uint64_t size = packed.size();
    if (header.biSize < sizeof(header) || header.biSize > size || header.biWidth <= 0
        || header.biWidth > kLargestCaptureSide || header.biHeight == 0 || header.biHeight > kLargestCaptureSide
        || header.biHeight < -kLargestCaptureSide)
        return false;
    const WORD bits = header.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    std::uint64_t paletteEntries = header.biClrUsed;
    if (paletteEntries == 0 && bits != 24 && bits != 32)
        paletteEntries = std::uint64_t{1} << bits;
    // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes.
    const std::uint64_t stride = (static_cast<std::uint64_t>(header.biWidth) * bits + 31) / 32 * 4;
    // A negative height marks a top-down bitmap; only its magnitude counts for the size.
    const std::uint64_t rows = header.biHeight < 0 ? -static_cast<std::int64_t>(header.biHeight) : header.biHeight;
    // An 8-bit picture with a 40-byte header and biClrUsed 0 has 256 palette entries, so its
    // pixels start at 40 + 1024 = 1064.
    const std::uint64_t pixelsAt = header.biSize + paletteEntries * 4;
    // The first test keeps the unsigned subtraction in the second from wrapping.
    if (pixelsAt > size || stride * rows > size - pixelsAt)
        return false;

    // The zero fill also sets the reserved bytes 6 to 9, which are not written below.
    file->assign(kFileHeaderSize + packed.size(), 0);
    BYTE* out = file->data();
    out[0] = 'B';
    out[1] = 'M';
    PutDword(out + 2, static_cast<std::uint32_t>(size + kFileHeaderSize));
    PutDword(out + 10, static_cast<std::uint32_t>(pixelsAt + kFileHeaderSize));
    std::memcpy(out + kFileHeaderSize, packed.data(), packed.size());
    return true;
}

// At 4:3, 720x576 has an aspect height of 540 and becomes 720x540; 720x480 is lower than 540, so
// its width becomes 480 * 4 / 3 = 640.
void CorrectCaptureSize(int width, int height, float aspect, int* correctedWidth, int* correctedHeight)
{
    *correctedWidth = width;
    *correctedHeight = height;
    if (aspect <= 0)
        return;
    const int aspectHeight = static_cast<int>(width / aspect + 0.5f);
    if (height < aspectHeight)
        *correctedWidth = static_cast<int>(height * aspect + 0.5f);
    else if (aspectHeight < height)
        *correctedHeight = aspectHeight;
}

HRESULT SaveCapture(std::vector<BYTE>&& imageFile, float aspect, const std::wstring& path)
{
    // Declared before the picture, so the picture decoded from it is destroyed first.
    ComPtr<IStream> stream;
    HRESULT hr = MemoryStream::Create(std::move(imageFile), stream.GetAddressOf());
    if (FAILED(hr))
        return hr;
    std::unique_ptr<Bitmap> picture;
    if (FAILED(hr = Bitmap::FromStream(stream.Get(), &picture)))
        return hr;
    int width = 0;
    int height = 0;
    CorrectCaptureSize(picture->GetWidth(), picture->GetHeight(), aspect, &width, &height);
    if (width != picture->GetWidth() || height != picture->GetHeight()) {
        std::unique_ptr<Bitmap> reshaped;
        std::unique_ptr<Graphics> graphics;
        if (FAILED(hr = Bitmap::Create(width, height, PixelFormat24bppRGB, &reshaped))
            || FAILED(hr = Graphics::FromImage(reshaped.get(), &graphics))
            || FAILED(hr = graphics->SetInterpolationMode(InterpolationModeBilinear))
            || FAILED(hr = graphics->DrawImage(*picture, Rect{0, 0, width, height})))
            return hr;
        // Drawing ends before the bitmap changes owner and is encoded.
        graphics.reset();
        picture = std::move(reshaped);
    }
    CLSID encoder{};
    if (GetImageEncoderClsid(L"image/jpeg", &encoder) < 0)
        return E_FAIL;
    hr = picture->Save(path, encoder);
    if (FAILED(hr)) {
        // The error code overload does not throw and its result is dropped, so the caller gets the
        // failure of Save.
        std::error_code error;
        std::filesystem::remove(WideToUtf8(path), error);
    }
    return hr;
}
