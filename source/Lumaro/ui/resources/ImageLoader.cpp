/*
 * Turns an image's name into a decoded picture and then into bordered cells sized for each display
 * variant. The form of the name picks the source: an HTTP address, then a resource reference, and
 * a file path for what is left. A picture that cannot be decoded is carried on as null and
 * measured as 0 x 0, so Load still gives the image valid sizes. Only a cancelled download, a
 * missing name or a cell that cannot be made ends Load early.
 */
#include "Lumaro/ui/resources/ImageLoader.h"

#include <algorithm>
#include <cmath>

#include "Lumaro/ui/drawing/ImageResampler.h"
#include "Lumaro/ui/pages/PageDownloader.h"
#include "Lumaro/ui/resources/FolderResourceResolver.h"
#include "common/ImageOps.h"
#include "common/RemotePicture.h"
#include "common/UrlScheme.h"
#include "idl/OSDScreenMode.h"
#include "platform/com/ComPtr.h"
#include "platform/fs/CompanionFile.h"

namespace {

std::unique_ptr<Bitmap> DecodeWebPicture(const std::wstring& url, PageDownloader* downloader, HRESULT* result)
{
    if (!downloader || !downloader->IsTrustedHost(url.c_str()))
        return nullptr;
    ComPtr<IStream> stream;
    const HRESULT hr = downloader->Request(url.c_str(), false, &stream);
    // Cancellation is the one failure passed on through result; every other one just gives no
    // picture. result must point to a value, and it is left untouched unless the download was
    // cancelled.
    if (hr == E_ABORT)
        *result = E_ABORT;
    if (FAILED(hr) || FAILED(CheckRemotePicture(stream.Get(), url.c_str())))
        return nullptr;
    return ImageOps::DecodeBitmap(stream.Get());
}

std::unique_ptr<Bitmap> DecodeResource(const std::wstring& folder, const std::wstring& name, LONG type,
                                       const ImageLoadSettings& settings)
{
    ComPtr<IStream> stream;
    if (!settings.openResource || FAILED(settings.openResource(folder, name, type, &stream)))
        return nullptr;
    return ImageOps::DecodeBitmap(stream.Get());
}

std::unique_ptr<Bitmap> DecodeFile(const std::wstring& path)
{
    std::unique_ptr<Bitmap> bitmap;
    if (FAILED(Bitmap::FromFile(path, &bitmap)))
        return nullptr;
    return bitmap;
}

// The file's Xcard variant: the same name in the "imgxcard" folder beside it.
std::unique_ptr<Bitmap> DecodeXcardFile(const std::wstring& path)
{
    // For "skin/img/a.png" the search starts in "skin/img/" for "imgxcard/a.png". A path without
    // "/" has no folder to search and so no variant.
    const size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos)
        return nullptr;
    std::wstring variant;
    if (!FindCompanionPath(path.substr(0, slash + 1), L"imgxcard/" + path.substr(slash + 1), variant))
        return nullptr;
    std::unique_ptr<Bitmap> bitmap = DecodeFile(variant);
    return bitmap && bitmap->GetWidth() > 0 ? std::move(bitmap) : nullptr;
}

LONG Nearest(double value)
{
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<LONG>(std::nearbyint(value));
}

// Pictures are never enlarged, nor drawn at 3 pixels or less, nor larger than a page.
LONG Bounded(LONG size, LONG pictureSize, LONG pageSize)
{
    // A size of 3 or less falls back to the picture's own size, not to 4, so a picture 2 pixels
    // wide stays at 2.
    if (size > pictureSize || size <= 3)
        size = pictureSize;
    // The 2 pixels leave room for the border on both sides: with a page of 1024 the picture gets
    // at most 1022 and its cell fills the page exactly.
    return std::min(size, pageSize - 2);
}

} // namespace

// The Xcard display mode plays no part here. result is written only for web names, so the caller
// sets it to a success value beforehand.
std::unique_ptr<Bitmap> ImageLoader::DecodePicture(const std::wstring& name, const ImageLoadSettings& settings,
                                                   HRESULT* result)
{
    std::wstring resourceName, resourceFolder;
    if (HasHttpScheme(name))
        return DecodeWebPicture(name, settings.downloader, result);
    if (ParseResourceUrl(name, resourceName, resourceFolder))
        return DecodeResource(resourceFolder, resourceName, kPictureResource, settings);
    return DecodeFile(name);
}

HRESULT ImageLoader::Load(ImageResource& image, const ImageLoadSettings& settings)
{
    if (image.name.empty())
        return E_FAIL;
    // The version is set and the old cells are dropped before anything can fail, so an aborted
    // reload leaves no cell or page of the earlier picture behind.
    image.version = settings.version;
    for (ImageAtlasPlace& place : image.places) {
        place.cell.reset();
        place.page = -1;
    }

    HRESULT result = S_OK;
    bool xcardVariant = false;
    std::unique_ptr<Bitmap> picture;
    std::wstring resourceName, resourceFolder;
    if (HasHttpScheme(image.name)) {
        picture = DecodeWebPicture(image.name, settings.downloader, &result);
        if (result == E_ABORT)
            return E_ABORT;
    } else if (ParseResourceUrl(image.name, resourceName, resourceFolder)) {
        if (settings.displayMode == osmXcard) {
            picture = DecodeResource(resourceFolder, resourceName, kXcardPictureResource, settings);
            // Remembers that the picture itself is the Xcard one, which later keeps the
            // full-screen size unscaled. When there is no such variant, the ordinary picture is
            // decoded instead.
            xcardVariant = picture != nullptr;
        }
        if (!picture)
            picture = DecodeResource(resourceFolder, resourceName, kPictureResource, settings);
    } else {
        if (settings.displayMode == osmXcard) {
            picture = DecodeXcardFile(image.name);
            xcardVariant = picture != nullptr;
        }
        if (!picture)
            picture = DecodeFile(image.name);
    }

    const LONG pictureWidth = picture ? picture->GetWidth() : 0;
    const LONG pictureHeight = picture ? picture->GetHeight() : 0;
    if (image.designWidth == 0 && image.designHeight == 0) {
        image.designWidth = pictureWidth;
        image.designHeight = pictureHeight;
    }
    // The design size divides below, so it must not be 0. That would happen when both sizes were 0
    // and no picture was found, or when just one of them was 0.
    image.designWidth = std::max<LONG>(image.designWidth, 1);
    image.designHeight = std::max<LONG>(image.designHeight, 1);
    image.aspectRatio = pictureWidth == 0 || pictureHeight == 0
        ? 1.0f
        : static_cast<float>(pictureWidth) / static_cast<float>(pictureHeight);

    ImageAtlasPlace& windowed = image.places[0];
    ImageAtlasPlace& fullScreen = image.places[1];
    for (ImageAtlasPlace& place : image.places) {
        place.width = pictureWidth;
        place.height = pictureHeight;
        place.originX = place.originY = 0;
    }
    // The design size is mapped onto a 640 x 480 window: a picture 800 wide made for a 1600 wide
    // screen becomes 800 * 640 / 1600 = 320. Working in double keeps the products from overflowing
    // a LONG.
    windowed.width = Nearest(double(pictureWidth) * 640 / image.designWidth);
    windowed.height = Nearest(double(pictureHeight) * 480 / image.designHeight);
    // With a raster size the result is also scaled by 640 / rasterWidth: for a surface 1920 wide,
    // a raster of 1280, a picture of 800 and a design width of 1600 the width is 480; with no
    // raster it is 960, which Bounded then cuts to 800. An Xcard picture skips this and keeps its
    // own size from the loop above.
    if (!xcardVariant) {
        fullScreen.width = settings.rasterWidth > 0
            ? Nearest(double(settings.surfaceWidth) * pictureWidth * 640
                      / (double(settings.rasterWidth) * image.designWidth))
            : Nearest(double(settings.surfaceWidth) * pictureWidth / image.designWidth);
        fullScreen.height = settings.rasterHeight > 0
            ? Nearest(double(settings.surfaceHeight) * pictureHeight * 480
                      / (double(settings.rasterHeight) * image.designHeight))
            : Nearest(double(settings.surfaceHeight) * pictureHeight / image.designHeight);
    }

    for (int variant = 0; variant < 2; ++variant) {
        ImageAtlasPlace& place = image.places[variant];
        // Width and height are bounded separately, so a picture of 2000 x 500 at full size on a
        // page of 1024 becomes 1022 x 500 and loses its proportions.
        place.width = Bounded(place.width, pictureWidth, settings.pageWidth);
        place.height = Bounded(place.height, pictureHeight, settings.pageHeight);
        place.cellWidth = place.width + 2;
        place.cellHeight = place.height + 2;
        place.cellX = place.cellY = 0;
        // Variant 0 is windowed and 1 full-screen. The one not wanted keeps its computed sizes but
        // gets no cell, and packing passes over places without a cell.
        const bool wanted = settings.bothVariants || (variant == 1) == settings.fullScreen;
        if (!wanted)
            continue;
        if (FAILED(Bitmap::Create(place.cellWidth, place.cellHeight, PixelFormat32bppARGB, &place.cell)))
            return E_OUTOFMEMORY;
        // Drawing at 1, 1 leaves a border of one pixel on every side of the cell. Without a
        // picture the cell stays 2 x 2 and nothing is drawn.
        if (picture && place.width > 0 && place.height > 0)
            ImageResampler::Instance().ScaleBitmap(place.cell.get(), 1, 1, place.width, place.height, picture.get());
    }
    return S_OK;
}
