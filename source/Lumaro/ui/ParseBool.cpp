/*
 * Rules out null before a wstring_view measures the text, then compares it whole.
 */
#include "Lumaro/ui/ParseBool.h"

#include <string_view>

bool ParseBool(const wchar_t* text)
{
    if (!text)
        return false;
    const std::wstring_view value(text);
    return value == L"yes" || value == L"true" || value == L"1";
}
