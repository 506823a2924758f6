#include "Lumaro/library/AppObject.h"

// The methods whose objects and services come with later work.

HRESULT AppObject::GetMediaFromQAN(BSTR, ISearchResultItem**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetQAN(ISearchResultItem*, ISearchResultItemQAN**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetBookmarks(ISearchResultItem*, VARIANT_BOOL, ILumaroBookmarks**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetQANList(VARIANT_BOOL, ILumaroQANList**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetMediaData(ISearchResultItem*, VARIANT_BOOL, ISearchResultItemData**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetAutoPlaylist(LONG, BSTR, BSTR, BSTR, VARIANT_BOOL, ILumaroPlaylist**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::CreatePlaylist(BSTR, ILumaroPlaylist**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetPlaylist(ISearchResultItem*, VARIANT_BOOL, ILumaroPlaylist**)
{
    return E_NOTIMPL;
}
