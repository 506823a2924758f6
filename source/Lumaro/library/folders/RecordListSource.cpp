#include "Lumaro/library/folders/RecordListSource.h"

HRESULT RecordListSource::Advise(IItemData* sink)
{
    sinks_.Advise(sink);
    return S_OK;
}

HRESULT RecordListSource::Unadvise(IItemData* sink)
{
    sinks_.Unadvise(sink);
    return S_OK;
}

HRESULT RecordListSource::GetItemProperty(LONG, const wchar_t*, const wchar_t*, BSTR*)
{
    return S_OK;
}

HRESULT RecordListSource::GetItemSortValue(LONG, LONG, BSTR*)
{
    return S_OK;
}

HRESULT RecordListSource::GetItemRes(LONG, BSTR*)
{
    return S_OK;
}

HRESULT RecordListSource::GetItemArt(LONG, BSTR*)
{
    return S_OK;
}

HRESULT RecordListSource::IsLoading(LONG* loading)
{
    if (!loading)
        return E_POINTER;
    *loading = 0;
    return S_OK;
}

HRESULT RecordListSource::SetCurrentIndex(LONG)
{
    return S_OK;
}

HRESULT RecordListSource::GetCurrentIndex(LONG* index)
{
    if (!index)
        return E_POINTER;
    *index = kNoCurrentIndexKept;
    return S_OK;
}
