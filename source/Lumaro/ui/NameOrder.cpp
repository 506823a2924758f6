/*
 * Compares names one character at a time with A to Z folded to lower case. Sorting and searching
 * share this comparison, so a table sorted with the one function can be searched with the other.
 */
#include "Lumaro/ui/NameOrder.h"

namespace {

wchar_t FoldAscii(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

int CompareNoCase(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        const wchar_t ca = FoldAscii(*a);
        const wchar_t cb = FoldAscii(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both characters are equal here, so a zero ends both names.
        if (ca == L'\0')
            return 0;
    }
}

const wchar_t* NameOf(const void* record)
{
    return *static_cast<const wchar_t* const*>(record);
}

} // namespace

int CompareNameNoCase(const void* record1, const void* record2)
{
    return CompareNoCase(NameOf(record1), NameOf(record2));
}

int FindNameNoCase(const void* key, const void* record)
{
    return CompareNoCase(static_cast<const wchar_t*>(key), NameOf(record));
}
