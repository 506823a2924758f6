/*
 * Folds names for comparison without case and cuts key paths into parts; the two functions share
 * no state.
 */
#include "platform/registry/RegistryName.h"

#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"

#include <unicode/uchar.h>

std::string FoldRegistryName(std::wstring_view name)
{
    std::wstring folded(name);
    for (wchar_t& character : folded) {
        auto codePoint = static_cast<UChar32>(character);
        // Values outside the Unicode range stay as they are.
        if (codePoint >= 0 && codePoint <= 0x10FFFF)
            character = static_cast<wchar_t>(u_foldCase(codePoint, U_FOLD_CASE_DEFAULT));
    }
    return WideToUtf8(folded);
}

LONG SplitKeyPath(const wchar_t* path, std::vector<std::wstring>* parts)
{
    parts->clear();
    if (!path || !*path)
        return ERROR_SUCCESS;
    std::wstring_view rest(path);
    // Only one separator goes: "A\B\" gives A and B, but a second one at the end leaves an empty
    // part and fails.
    if (rest.back() == L'\\')
        rest.remove_suffix(1);
    while (true) {
        size_t separator = rest.find(L'\\');
        std::wstring_view part = rest.substr(0, separator);
        if (part.empty()) {
            // A failed call leaves no parts behind.
            parts->clear();
            return ERROR_INVALID_PARAMETER;
        }
        parts->emplace_back(part);
        if (separator == std::wstring_view::npos)
            return ERROR_SUCCESS;
        rest.remove_prefix(separator + 1);
    }
}
