/*
 * Base for attribute lists that are read by index only: lookups by name, and queries for URI or
 * local name, answer E_NOTIMPL.
 */
#include "medialib/didl/WriterAttributeList.h"

HRESULT WriterAttributeList::getURI(int, const wchar_t**, int*)
{
    return E_NOTIMPL;
}

HRESULT WriterAttributeList::getLocalName(int, const wchar_t**, int*)
{
    return E_NOTIMPL;
}

HRESULT WriterAttributeList::getIndexFromQName(const wchar_t*, int, int*)
{
    return E_NOTIMPL;
}

HRESULT WriterAttributeList::getValueFromQName(const wchar_t*, int, const wchar_t**, int*)
{
    return E_NOTIMPL;
}

// Lends the text without copying it, so the viewed storage must outlive the caller's use.
HRESULT WriterAttributeList::GiveText(std::wstring_view text, const wchar_t** pointer, int* length)
{
    if (!pointer || !length)
        return E_POINTER;
    *pointer = text.data();
    *length = static_cast<int>(text.size());
    return S_OK;
}
