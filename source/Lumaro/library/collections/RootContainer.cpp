/*
 * Presents the servers in servers_ as a container and a list source, one row per server. Title and
 * item reads ask servers_ at the given index, and get_Item wraps the server it finds in a
 * StorageSystemItem. Without servers_ those reads succeed with nothing written. Disconnect stops
 * the list's events once, whether called directly or from the destructor.
 */
#include "Lumaro/library/collections/RootContainer.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/EnumVariantObject.h"
#include "Lumaro/library/collections/StorageSystemItem.h"

#include <cwchar>

HRESULT RootContainer::Create(AppObject* owner, ComPtr<RootContainer>& root)
{
    root = MakeComObject<RootContainer>(owner);
    return root ? S_OK : E_OUTOFMEMORY;
}

RootContainer::RootContainer(AppObject* owner) : owner_(owner)
{}

RootContainer::~RootContainer()
{
    // Covers a container released without a Disconnect; after an earlier call the flag makes this
    // do nothing.
    Disconnect();
}

HRESULT RootContainer::EmptyText(BSTR* text)
{
    if (!text)
        return S_OK;
    *text = SysAllocString(L"");
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT RootContainer::get__NewEnum(IUnknown** ppenum)
{
    return EnumVariantObject::Create(static_cast<ISearchResultContainer*>(this), ppenum);
}

HRESULT RootContainer::get_Count(LONG* pc)
{
    if (!pc)
        return E_POINTER;
    *pc = GetCount();
    return S_OK;
}

HRESULT RootContainer::get_Item(LONG iitem, IBrowseItem** ppItem)
{
    if (!ppItem)
        return E_POINTER;
    Bstr name;
    Bstr udn;
    ComPtr<IMediaServerEntry> server;
    const HRESULT hr = servers_ ? servers_->GetServer(iitem, &name, &udn, server.GetAddressOf()) : S_OK;
    // A lookup can succeed and still leave server null; that success is returned with ppItem
    // unwritten.
    if (FAILED(hr) || !server)
        return hr;
    return StorageSystemItem::Create(owner_.Get(), name.Get(), server.Get(), ppItem);
}

HRESULT RootContainer::GetTitle(BSTR* pbstr)
{
    if (!pbstr)
        return S_OK;
    *pbstr = SysAllocString(L"Root");
    return *pbstr ? S_OK : E_OUTOFMEMORY;
}

HRESULT RootContainer::IsUnderAllMedia(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = VARIANT_FALSE;
    return S_OK;
}

HRESULT RootContainer::Disconnect()
{
    if (disconnected_)
        return S_OK;
    // Set before StopEvents, so a call that comes back in meanwhile returns at once.
    disconnected_ = true;
    if (servers_)
        servers_->StopEvents();
    return S_OK;
}

HRESULT RootContainer::GetItemTitle(LONG index, BSTR* title)
{
    if (!title)
        return E_POINTER;
    return servers_ ? servers_->GetServer(index, title, nullptr, nullptr) : S_OK;
}

HRESULT RootContainer::GetItemProperty(LONG index, const wchar_t* property, const wchar_t* attribute, BSTR* value)
{
    if (!value)
        return E_POINTER;
    if (!property || (attribute && *attribute))
        return S_OK;
    if (std::wcscmp(property, L"dc:title") == 0)
        return GetItemTitle(index, value);
    // The class is the same for each row, so servers_ isn't asked and the index must be checked
    // here: with 3 rows, 0 to 2 get the class, while -1 and 3 leave value unwritten.
    if (std::wcscmp(property, L"upnp:class") == 0 && index >= 0 && index < GetCount()) {
        *value = SysAllocString(StorageSystemItem::Class);
        return *value ? S_OK : E_OUTOFMEMORY;
    }
    return S_OK;
}

// The server list never ends: servers may arrive at any time.
HRESULT RootContainer::IsLoading(LONG* loading)
{
    if (!loading)
        return E_POINTER;
    *loading = 0;
    return S_OK;
}

HRESULT RootContainer::GetCurrentIndex(LONG* index)
{
    if (!index)
        return E_POINTER;
    *index = kNoCurrentIndexKept;
    return S_OK;
}
