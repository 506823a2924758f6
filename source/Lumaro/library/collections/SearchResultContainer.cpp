/*
 * Serves the children of a browsed container to scripts, combining a header fixed at construction
 * with rows that arrive through the browse request. The header answers even before the request
 * exists, while items are built from the request's entries when asked for.
 */
#include "Lumaro/library/collections/SearchResultContainer.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/EnumVariantObject.h"
#include "Lumaro/library/collections/RequestRefresh.h"

HRESULT SearchResultContainer::Create(AppObject* owner, ContainerHeader header,
                                      ComPtr<SearchResultContainer>& container)
{
    container = MakeComObject<SearchResultContainer>(owner, std::move(header));
    return container ? S_OK : E_OUTOFMEMORY;
}

SearchResultContainer::SearchResultContainer(AppObject* owner, ContainerHeader header) : header_(std::move(header))
{
    owner_ = owner;
}

SearchResultContainer::~SearchResultContainer()
{
    // The page may have disconnected already, so Disconnect has to bear a second call.
    Disconnect();
}

HRESULT SearchResultContainer::get__NewEnum(IUnknown** ppenum)
{
    return EnumVariantObject::Create(static_cast<ISearchResultContainer*>(this), ppenum);
}

HRESULT SearchResultContainer::get_Item(LONG iitem, IBrowseItem** ppItem)
{
    if (!ppItem)
        return E_POINTER;
    ComPtr<ISearchResultItem> item;
    const HRESULT hr = EntryItem(iitem, item.GetAddressOf());
    // A position the request does not hold gives S_OK and no item; the null check keeps that from
    // being dereferenced, and ppItem stays unwritten.
    if (FAILED(hr) || !item)
        return hr;
    // The shared code makes items as ISearchResultItem. The query gives the caller a reference of
    // its own, and the local one is released on return.
    return item->QueryInterface(IBrowseItem::Iid, reinterpret_cast<void**>(ppItem));
}

HRESULT SearchResultContainer::IsUnderAllMedia(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = header_.underAllMedia ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT SearchResultContainer::OnDestroyItem(IBrowseItem* pItem)
{
    RequestRefresh::ItemOrigin(request_.Get(), pItem);
    return S_OK;
}
