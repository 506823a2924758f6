/*
 * Answers the row reads that plain records have nothing for; a caller's variable keeps whatever it
 * held before the call.
 */
#include "Lumaro/library/folders/RecordListSource.h"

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
