/*
 * Turns up to three pictures into one composite PNG and stores it. FolderArtComposer opens the
 * pictures, passes them to DrawFolderArt, encodes the result and shares that one stream between
 * the file, the thumbnail and the caller's resource. DrawFolderArt frames each picture on a
 * scratch surface, draws the scratch scaled, turned and shifted onto a canvas, and warps the
 * canvas once after the last print.
 */
#include "medialib/metadata/FolderArtComposer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "common/DiskFull.h"
#include "common/ImageOps.h"
#include "medialib/art/EncodeBitmap.h"
#include "medialib/art/Thumbnail.h"
#include "medialib/art/WriteStreamToFile.h"
#include "medialib/metadata/ResourceInfo.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/ComPtr.h"
#include "platform/gfx/Graphics.h"

namespace {

// The box a picture is fitted into, and the frame around it.
constexpr int kPictureBox = 278;
// Frames are centred in 280 and then grow by two margins: a 278 wide picture gets a frame from 1
// to 299, one pixel inside the 300 pixel scratch on either side.
constexpr int kFrameBox = 280;
constexpr int kFrameMargin = 10;
constexpr std::uint32_t kFrameColour = 0xC8FFFFFFu;
// The float 1/300: prints are scaled from the scratch's 300 pixels to their size.
constexpr float kPerSide = 0.0033333334f;

// The right edge of the warp is 20 pixels shorter at the top and 10 at the bottom.
constexpr double kWarpTop = 20;
constexpr double kWarpBottom = 290;

struct Print {
    float angle;
    float x;
    float y;
    float size;
};

const double kSin8 = std::sin(8 * std::numbers::pi / 180);
const double kSin15 = std::sin(15 * std::numbers::pi / 180);
const double kCos15 = std::cos(15 * std::numbers::pi / 180);

// Picks the set by the number of pictures; entry i belongs to picture i. A count of 0 would wrap
// the index, so DrawFolderArt checks the range first.
const std::vector<Print>& LayoutFor(size_t count)
{
    // The offsets make room for the turn: a 265 pixel square turned 8 degrees about its upper left
    // corner swings its lower left corner 265 * sin 8, about 37 pixels, to the left. For 210
    // pixels at 15 degrees, x = 300 - 203 = 97 and y = 300 - 257 = 43 put the outermost corners on
    // the right and lower canvas edges.
    static const std::vector<Print> kLayouts[] = {
        {{8, static_cast<float>(265 * kSin8), 0, 265}},
        {{8, static_cast<float>(210 * kSin8), 0, 210},
         {15, static_cast<float>(300 - 210 * kCos15), static_cast<float>(300 - 210 * (kSin15 + kCos15)), 210}},
        {{8, static_cast<float>(210 * kSin8), 0, 210},
         {15, static_cast<float>(300 - 210 * kCos15), 0, 210},
         {0, 50, 70, 210}},
    };
    return kLayouts[count - 1];
}

struct DrawingSurface {
    // Declared before graphics, which draws into it, so that graphics is destroyed first.
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<Graphics> graphics;

    HRESULT Create(InterpolationMode interpolation)
    {
        HRESULT hr = Bitmap::Create(kFolderArtSide, kFolderArtSide, PixelFormat32bppARGB, &bitmap);
        if (SUCCEEDED(hr))
            hr = Graphics::FromImage(bitmap.get(), &graphics);
        if (FAILED(hr))
            return hr;
        graphics->SetInterpolationMode(interpolation);
        graphics->SetCompositingQuality(CompositingQualityHighSpeed);
        graphics->SetSmoothingMode(SmoothingModeAntiAlias);
        graphics->SetCompositingMode(CompositingModeSourceOver);
        return S_OK;
    }
};

// The picture fitted into the box with the aspect kept, in integer arithmetic.
void FitPicture(const Bitmap& picture, int* width, int* height)
{
    const std::int64_t w = picture.GetWidth();
    const std::int64_t h = picture.GetHeight();
    // Tries the full height first, then falls back to the full width: 1920 x 1080 gives 494 x 278,
    // too wide, so it becomes 278 x 156. A very thin picture would round to 0, hence the minimum
    // of 1 below.
    std::int64_t drawWidth = w * kPictureBox / h;
    std::int64_t drawHeight = kPictureBox;
    if (drawWidth > kPictureBox) {
        drawWidth = kPictureBox;
        drawHeight = h * kPictureBox / w;
    }
    *width = static_cast<int>(std::max<std::int64_t>(drawWidth, 1));
    *height = static_cast<int>(std::max<std::int64_t>(drawHeight, 1));
}

// The picture in its frame on the cleared scratch.
HRESULT DrawFramedPicture(Graphics& scratch, const Bitmap& picture)
{
    int width = 0;
    int height = 0;
    FitPicture(picture, &width, &height);
    const Rect frame{(kFrameBox - width) / 2, (kFrameBox - height) / 2, width + 2 * kFrameMargin,
                     height + 2 * kFrameMargin};
    // The scratch still holds the previous print, whose frame would show around a smaller one.
    HRESULT hr = scratch.Clear(0);
    if (SUCCEEDED(hr))
        hr = scratch.FillRectangle(kFrameColour, frame);
    if (SUCCEEDED(hr))
        hr = scratch.DrawImage(picture, Rect{frame.X + kFrameMargin, frame.Y + kFrameMargin, width, height});
    return hr;
}

HRESULT OpenPicture(const std::wstring& path, ImageCache* cache, std::unique_ptr<Bitmap>* picture)
{
    constexpr DecodeOptions kFitBox{kPictureBox, kPictureBox};
    if (cache) {
        std::int64_t modifyTime = 0;
        DWORD size = 0;
        ComPtr<IStream> stream;
        // S_FALSE together with a stream is what counts as a cache hit; any other answer, or a
        // cached image that does not decode, falls through to the file.
        if (cache->Get(path, false, 0, 0, &modifyTime, &size, &stream) == S_FALSE && stream
            && SUCCEEDED(Bitmap::FromStream(stream.Get(), picture, kFitBox)))
            return S_OK;
    }
    return Bitmap::FromFile(path, picture, kFitBox);
}

} // namespace

HRESULT DrawFolderArt(std::span<const Bitmap* const> pictures, std::unique_ptr<Bitmap>* result)
{
    if (pictures.empty() || pictures.size() > kFolderArtMaxPictures)
        return E_INVALIDARG;
    DrawingSurface canvas;
    DrawingSurface scratch;
    HRESULT hr = canvas.Create(InterpolationModeHighQualityBicubic);
    if (SUCCEEDED(hr))
        hr = scratch.Create(InterpolationModeBilinear);
    if (FAILED(hr))
        return hr;
    const std::vector<Print>& layout = LayoutFor(pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Bitmap& picture = *pictures[i];
        // Keeps zero divisors out of FitPicture. A skipped picture still uses up its place in the
        // layout.
        if (picture.GetWidth() < 1 || picture.GetHeight() < 1)
            continue;
        if (FAILED(hr = DrawFramedPicture(*scratch.graphics, picture)))
            return hr;
        const Print& print = layout[i];
        Graphics& graphics = *canvas.graphics;
        // The transform outlives a draw, so without the reset each print would build on the one
        // before. A size of 210 scales the scratch by 0.7.
        graphics.ResetTransform();
        graphics.ScaleTransform(print.size * kPerSide, print.size * kPerSide);
        graphics.RotateTransform(print.angle);
        graphics.TranslateTransform(print.x, print.y);
        if (FAILED(hr = graphics.DrawImage(*scratch.bitmap, Rect{0, 0, kFolderArtSide, kFolderArtSide})))
            return hr;
    }
    std::unique_ptr<Bitmap> warped;
    if (FAILED(hr = Bitmap::Create(kFolderArtSide, kFolderArtSide, PixelFormat32bppARGB, &warped)))
        return hr;
    if (FAILED(hr = ImageOps::WarpColumns(*canvas.bitmap, *warped, kFolderArtSide, kFolderArtSide, 0, kFolderArtSide, 0,
                                          kFolderArtSide, kWarpTop, kWarpBottom)))
        return hr;
    *result = std::move(warped);
    return S_OK;
}

HRESULT FolderArtComposer(std::span<const FolderArtPicture> pictures, std::wstring_view outputPath, bool writeFile,
                          ResourceInfo* resource)
{
    try {
        ImageCache* cache = ImageCache::ForCurrentThread();
        std::vector<std::unique_ptr<Bitmap>> opened;
        // The list is cut to three before opening, so a fourth picture does not stand in for one
        // that fails to open.
        for (const FolderArtPicture& picture : pictures.first(std::min(pictures.size(), kFolderArtMaxPictures))) {
            std::unique_ptr<Bitmap> bitmap;
            if (SUCCEEDED(OpenPicture(picture.path, cache, &bitmap)))
                opened.push_back(std::move(bitmap));
        }
        if (opened.empty())
            return S_FALSE;
        std::vector<const Bitmap*> prints;
        for (const auto& bitmap : opened)
            prints.push_back(bitmap.get());
        std::unique_ptr<Bitmap> composite;
        HRESULT hr = DrawFolderArt(prints, &composite);
        ComPtr<IStream> png;
        std::uint64_t size = 0;
        if (SUCCEEDED(hr))
            hr = EncodeBitmap(*composite, L"image/png", png, &size);
        if (FAILED(hr))
            return hr;
        // errno has to be read right after the failed write, before another call can change it.
        if (writeFile && !WriteStreamToFile(png.Get(), outputPath, true))
            return IsDiskFullErrno(errno) ? NoteDiskFull() : E_FAIL;

        // Built aside and moved out at the end, so a failure leaves the caller's resource as it
        // was.
        ResourceInfo made;
        made.path = outputPath;
        made.ResolveTypeAndSize();
        made.size = size;
        made.width = kFolderArtSide;
        made.height = kFolderArtSide;
        made.inImageCache = writeFile ? FALSE : TRUE;
        ThumbnailRecord thumbnail;
        thumbnail.path = made.path;
        thumbnail.source = png;
        thumbnail.width = kFolderArtSide;
        thumbnail.height = kFolderArtSide;
        // Without its cache entry a folder's composite is nowhere, and a category's has no
        // thumbnail: the caller keeps its mark and makes both again.
        if (FAILED(hr = CreateThumbnailJpeg(&thumbnail, cache)))
            return hr;
        // Earlier readers of the shared stream may have moved its position; the next one has to
        // begin at the first byte.
        const LARGE_INTEGER start{};
        png->Seek(start, STREAM_SEEK_SET, nullptr);
        made.pictureStream = std::move(png);
        *resource = std::move(made);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
