// The application's getters of single result items: a file or URL to play, and a
// library object by its path.
#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/items/BrowseItem.h"
#include "Lumaro/library/items/StoredObject.h"
#include "common/UrlScheme.h"
#include "medialib/metadata/MediaObjectForFile.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/MediaStoreRegistry.h"

HRESULT AppObject::GetPlayItemFromPath(BSTR bstrPath, ISearchResultItem** ppItem)
{
    if (!ppItem)
        return E_POINTER;
    *ppItem = nullptr;
    const std::wstring_view path = BstrView(bstrPath);
    std::unique_ptr<MediaObject> object = CreateMediaObjectForFile(path, ImageCache::ForCurrentThread(), true);
    if (!object)
        return E_OUTOFMEMORY;
    // A local file is the library server's to edit and delete; a network URL is no
    // server's.
    ComPtr<IUpnpServiceClient> origin;
    if (!IsNetworkUrl(path) && manager_) {
        ComPtr<IMediaServerEntry> localServer;
        if (SUCCEEDED(manager_->FindServerByUdn(L"", localServer.GetAddressOf())) && localServer)
            localServer->GetService(usiContentDirectory, TRUE, origin.GetAddressOf());
    }
    return BrowseItem::Create(this, origin.Get(), std::move(object), ppItem);
}

HRESULT AppObject::GetObjectByPath(BSTR bstrPath, ISearchResultItem** ppobj)
{
    if (!bstrPath)
        return E_INVALIDARG;
    if (!ppobj)
        return E_POINTER;
    MediaStore* store = GetMediaStore(kScriptingStoreIndex);
    if (!store)
        return E_FAIL;
    std::int64_t id = -1;
    HRESULT hr = store->FindObjectByValue(BstrView(bstrPath), &id, nullptr);
    if (FAILED(hr) || id == -1)
        return hr;
    std::unique_ptr<MediaObject> object;
    hr = LoadStoredObject(*store, id, &object);
    if (FAILED(hr))
        return hr;
    return BrowseItem::Create(this, nullptr, std::move(object), ppobj);
}
