/*
 * Presents a media server as a browsable item whose texts are fixed or held from construction.
 * Opening it hands the server entry and a header for its root to ContainerBrowse, which does the
 * actual browsing. Only the device id is read from the server entry here.
 */
#include "Lumaro/library/collections/StorageSystemItem.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/ContainerBrowse.h"
#include "medialib/didl/MediaClass.h"

HRESULT StorageSystemItem::Create(AppObject* owner, BSTR title, IMediaServerEntry* server, IBrowseItem** item)
{
    if (!item)
        return E_POINTER;
    ComPtr<StorageSystemItem> made = MakeComObject<StorageSystemItem>(owner, title, server);
    // ppItem is written only once the object exists; Detach then passes its reference to the
    // caller.
    if (!made)
        return E_OUTOFMEMORY;
    *item = made.Detach();
    return S_OK;
}

StorageSystemItem::StorageSystemItem(AppObject* owner, BSTR title, IMediaServerEntry* server)
        : owner_(owner),
          title_(BstrView(title)),
          server_(server)
{}

StorageSystemItem::~StorageSystemItem() = default;

HRESULT StorageSystemItem::GetTitle(BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    return title_.CopyTo(pbstr);
}

HRESULT StorageSystemItem::GetClass(BSTR* pbstr)
{
    return CopyItemText(Class, pbstr);
}

HRESULT StorageSystemItem::IsDerivedFromClass(BSTR bstrClass, VARIANT_BOOL* pf)
{
    if (!bstrClass)
        return E_INVALIDARG;
    return SetItemFlag(MediaClass::IsPrefixOf(Class, BstrView(bstrClass)), pf);
}

HRESULT StorageSystemItem::GetContainer(BSTR bstrFilter, BSTR bstrSort, VARIANT_BOOL fAsync,
                                        ISearchResultContainer** ppContainer)
{
    ContainerBrowse::Arguments arguments;
    // Arguments are checked first, so a bad call returns before a browse is started.
    const HRESULT hr = ContainerBrowse::ParseArguments(bstrFilter, bstrSort, ppContainer, &arguments);
    if (FAILED(hr))
        return hr;
    // The device name and id stay empty in this header and underAllMedia stays false; the server
    // entry itself goes to Start as a separate argument.
    ContainerHeader header;
    header.id = Bstr(L"0");
    header.parentId = Bstr(L"");
    header.title = title_;
    // Start takes a synchronous flag, the reverse of fAsync: VARIANT_FALSE from the script becomes
    // true and makes the call wait.
    return ContainerBrowse::Start(owner_.Get(), server_.Get(), std::move(header), std::move(arguments), !fAsync,
                                  ppContainer);
}

HRESULT StorageSystemItem::GetDeviceId(BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    *pbstr = nullptr;
    // An item made without a server answers S_OK with a null id.
    return server_ ? server_->GetUdn(pbstr) : S_OK;
}
