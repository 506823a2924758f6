#pragma once
// Out-parameter helpers of the result items: a text as a new BSTR, a flag as a
// VARIANT_BOOL. Both give E_POINTER for a null out pointer.
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"

#include <string_view>

HRESULT CopyItemText(std::wstring_view text, BSTR* out);
HRESULT SetItemFlag(bool value, VARIANT_BOOL* out);
