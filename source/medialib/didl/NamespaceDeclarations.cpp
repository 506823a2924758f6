/*
 * Stores namespace declarations and serves them by index as SAX attributes. Add builds the
 * attribute name once, so the getters only hand out pointers into the stored strings. Those
 * pointers hold until the next Add, which may move the strings, or until the list is destroyed.
 */
#include "medialib/didl/NamespaceDeclarations.h"

#include <new>

HRESULT NamespaceDeclarations::Add(std::wstring_view prefix, std::wstring_view uri)
{
    try {
        std::wstring name = L"xmlns";
        if (!prefix.empty())
            name.append(L":").append(prefix);
        // Duplicates are not checked: adding a prefix twice yields two attributes of the same
        // name.
        declarations.push_back({std::move(name), std::wstring(uri)});
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT NamespaceDeclarations::getLength(int* length)
{
    if (!length)
        return E_POINTER;
    *length = static_cast<int>(declarations.size());
    return S_OK;
}

HRESULT NamespaceDeclarations::getQName(int index, const wchar_t** name, int* length)
{
    if (index < 0 || static_cast<size_t>(index) >= declarations.size())
        return E_INVALIDARG;
    return GiveText(declarations[index].qualifiedName, name, length);
}

HRESULT NamespaceDeclarations::getValue(int index, const wchar_t** value, int* length)
{
    if (index < 0 || static_cast<size_t>(index) >= declarations.size())
        return E_INVALIDARG;
    return GiveText(declarations[index].uri, value, length);
}
