#include "medialib/store/query/StorageObject.h"

#include "common/MediaFileTypes.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/store/paths/PathSplit.h"
#include "platform/text/Utf.h"

#include <memory>
#include <new>

HRESULT FillStorageFileObject(MediaObject& object, std::wstring_view path, [[maybe_unused]] ImageCache* imageCache)
{
    try {
        const PathParts parts = SplitPath(path);
        auto titleElement = std::make_unique<MediaElement>();
        titleElement->name.SetText(L"dc:title");
        titleElement->value.SetText(parts.name);
        HRESULT hr = object.AddElement(std::move(titleElement));
        if (FAILED(hr))
            return hr;
        auto resource = std::make_unique<MediaElement>();
        resource->name.SetText(L"res");
        resource->value.SetText(path);
        MediaFileType type;
        if (MediaFileTypes::LookupEntry(parts.extension, &type) && !type.prot.empty()
            && FAILED(hr = resource->AddAttribute(L"protocolInfo", Utf8ToWide(type.prot))))
            return hr;
        return object.AddElement(std::move(resource));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
