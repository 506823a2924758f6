/*
 * Scans up to the first content character; empty text skips the loop.
 */
#include "common/IsBlankText.h"

bool IsBlankText(std::wstring_view text)
{
    for (wchar_t c : text)
        if (c != L' ' && c != L'\t' && c != L'\n')
            return false;
    return true;
}
