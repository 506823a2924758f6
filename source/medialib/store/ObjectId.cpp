/*
 * Splits an object id text into its number and suffix, so "12-5-7" gives 12 and "5-7".
 */
#include "medialib/store/ObjectId.h"

#include <limits>

HRESULT ParseObjectId(std::wstring_view text, bool allowNonNumeric, std::int64_t* id, bool* nonNumeric,
                      std::wstring* suffix)
{
    *id = 0;
    *nonNumeric = false;
    if (suffix)
        suffix->clear();
    if (text == L"0")
        return S_OK;

    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9')
            break;
        const int digit = c - L'0';
        // Tests before multiplying, because signed overflow is undefined. After 922337203685477580
        // a 7 still fits exactly, while an 8 lowers the bound to 922337203685477579 and is
        // refused.
        if (value > (limit - digit) / 10)
            return E_INVALIDARG;
        value = value * 10 + digit;
    }
    if (value == 0) {
        if (!allowNonNumeric)
            return E_INVALIDARG;
        *nonNumeric = true;
        return S_OK;
    }
    *id = value;
    const size_t dash = text.find(L'-');
    if (suffix && dash != std::wstring_view::npos)
        suffix->assign(text.substr(dash + 1));
    return S_OK;
}
