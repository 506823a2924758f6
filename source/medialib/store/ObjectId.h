#pragma once
// Object ids as they travel in texts: the decimal Edge id, optionally followed by "-"
// and a suffix that names the category or folder through which the object was reached.
#include "platform/com/HResult.h"

#include <cstdint>
#include <string>
#include <string_view>

// "0" is the root. Otherwise the leading digits give the id; a non-zero id followed
// somewhere by "-" has the text after the first "-" as its suffix (empty without one).
// Any other text that reads as 0 is E_INVALIDARG, or, when allowNonNumeric is set,
// S_OK with nonNumeric set (the text is then a file path). An id beyond the signed
// 64-bit range is E_INVALIDARG. suffix may be null.
HRESULT ParseObjectId(std::wstring_view text, bool allowNonNumeric, std::int64_t* id, bool* nonNumeric,
                      std::wstring* suffix);
