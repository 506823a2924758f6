/*
 * Fills out parameters; an empty text still becomes an allocated zero-length BSTR, so null
 * afterwards means memory ran out.
 */
#include "Lumaro/library/items/ItemText.h"

HRESULT CopyItemText(std::wstring_view text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetItemFlag(bool value, VARIANT_BOOL* out)
{
    if (!out)
        return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
