// The engine's decoded image cache: pictures stored, found and preloaded through the
// cache of this room, made on first use.
#include "Lumaro/ui/resources/DecodedImageCache.h"
#include "Lumaro/ui/resources/ThemeResources.h"

void DecodedImageCacheDeleter::operator()(DecodedImageCache* cache) const
{
    delete cache;
}

DecodedImageCache& ThemeResources::DecodedImages()
{
    std::call_once(decodedImagesOnce_, [this] { decodedImages_.reset(new DecodedImageCache); });
    return *decodedImages_;
}

HRESULT ThemeResources::CacheImage(const std::wstring& path, IStream* stream, bool online, std::int64_t time,
                                   DWORD size, bool persist, IStream** cached)
{
    return DecodedImages().CacheImage(path, stream, online, time, size, persist, cached);
}

HRESULT ThemeResources::FindCachedImage(const std::wstring& path, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = DecodedImages().Find(path).Detach();
    return S_OK;
}

HRESULT ThemeResources::PreloadCachedImages()
{
    return DecodedImages().Preload();
}
