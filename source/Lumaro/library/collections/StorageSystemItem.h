#pragma once
// One media server as an entry of the root container: a container item of class
// "object.container.storageSystem" titled with the server's friendly name. It has no
// ids, resources or properties of its own; GetContainer opens the server's root "0"
// (parent id empty, titled with the friendly name) and GetDeviceId answers the server's
// unique device name. The server entry stays valid when the server leaves; a browse of
// it then finds nothing.
#include "Lumaro/library/items/ItemText.h"
#include "idl/MediaServerEntry.h"
#include "idl/SearchResultItem.h"
#include "platform/com/ComObject.h"

class AppObject;

class StorageSystemItem final : public ComObject<DispatchImpl<IBrowseItem, BrowseItemDispatch>> {
public:
    static constexpr wchar_t Class[] = L"object.container.storageSystem";

    // E_POINTER for a null out pointer, E_OUTOFMEMORY.
    static HRESULT Create(AppObject* owner, BSTR title, IMediaServerEntry* server, IBrowseItem** item);

    StorageSystemItem(AppObject* owner, BSTR title, IMediaServerEntry* server);
    ~StorageSystemItem() override;

    HRESULT GetId(BSTR* pbstr) override { return CopyItemText(L"", pbstr); }
    HRESULT GetRefId(BSTR* pbstr) override { return CopyItemText(L"", pbstr); }
    HRESULT GetParentId(BSTR* pbstr) override { return CopyItemText(L"", pbstr); }
    HRESULT GetTitle(BSTR* pbstr) override;
    HRESULT GetClass(BSTR* pbstr) override;
    HRESULT GetRes(BSTR* pbstr) override { return CopyItemText(L"", pbstr); }
    HRESULT IsPlaylist(VARIANT_BOOL* pf) override { return SetItemFlag(false, pf); }
    HRESULT IsRestricted(VARIANT_BOOL* pf) override { return SetItemFlag(true, pf); }
    HRESULT IsDerivedFromClass(BSTR bstrClass, VARIANT_BOOL* pf) override;
    HRESULT IsContainer(VARIANT_BOOL* pf) override { return SetItemFlag(true, pf); }
    HRESULT IsLocal(VARIANT_BOOL* pf) override { return SetItemFlag(false, pf); }
    HRESULT IsShared(VARIANT_BOOL* pf) override { return SetItemFlag(false, pf); }
    HRESULT GetContainer(BSTR bstrFilter, BSTR bstrSort, VARIANT_BOOL fAsync,
                         ISearchResultContainer** ppContainer) override;
    HRESULT GetDeviceId(BSTR* pbstr) override;

private:
    const ComPtr<AppObject> owner_;
    const Bstr title_;
    const ComPtr<IMediaServerEntry> server_;
};
