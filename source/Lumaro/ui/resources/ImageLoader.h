#pragma once
// Loading an interned image: its picture decoded from a web address of a trusted host,
// a resource of a skin's image library or a file (with the Xcard variants in the Xcard
// display mode), then scaled once into the cells of its windowed and full-screen
// variants, ready to be packed into the atlas.
#include "Lumaro/ui/resources/ImageResource.h"
#include "platform/com/Stream.h"
#include "platform/gfx/Bitmap.h"

#include <functional>
#include <memory>
#include <string>

class PageDownloader;

struct ImageLoadSettings {
    LONG displayMode = 0;
    LONG pageWidth = 1024;
    LONG pageHeight = 1024;
    LONG surfaceWidth = 640;
    LONG surfaceHeight = 480;
    LONG rasterWidth = 0;
    LONG rasterHeight = 0;
    // Which cells are made: the full-screen one when fullScreen, the windowed one when
    // not, both with bothVariants.
    bool fullScreen = false;
    bool bothVariants = false;
    std::int64_t version = 0;
    // Opens a resource of a skin folder's image library (folder, name, resource type).
    std::function<HRESULT(const std::wstring&, const std::wstring&, LONG, IStream**)> openResource;
    // Fetches web pictures; none gives every web picture as an empty one.
    PageDownloader* downloader = nullptr;
};

class ImageLoader {
public:
    // E_FAIL for an image without a name, E_ABORT when its download was cancelled,
    // E_OUTOFMEMORY when a cell cannot be made; a picture that cannot be had loads as
    // an empty one (0 x 0, cells of 2 x 2 that are never packed).
    static HRESULT Load(ImageResource& image, const ImageLoadSettings& settings);
    // The picture of a web address of a trusted host, a library resource or a file,
    // without Xcard variants; null when there is none. result becomes E_ABORT when the
    // download was cancelled.
    static std::unique_ptr<Bitmap> DecodePicture(const std::wstring& name, const ImageLoadSettings& settings,
                                                 HRESULT* result);

    // The resource types of a library's pictures and of their Xcard variants.
    static constexpr LONG kPictureResource = 100;
    static constexpr LONG kXcardPictureResource = 101;
};
