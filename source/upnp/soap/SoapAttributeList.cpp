/*
 * Keeps attributes in the order they were added and gives out their names and values by index.
 */
#include "upnp/soap/SoapAttributeList.h"

void SoapAttributeList::Add(std::wstring_view qualifiedName, std::wstring_view value)
{
    entries_.push_back(Entry{qualifiedName, value});
}

HRESULT SoapAttributeList::getLength(int* length)
{
    // Only a null pointer fails; an empty list gives length 0.
    if (!length)
        return E_POINTER;
    *length = static_cast<int>(entries_.size());
    return S_OK;
}

HRESULT SoapAttributeList::getQName(int index, const wchar_t** name, int* length)
{
    // Indexes start at 0, so with three entries 0 to 2 are valid and 3 or -1 gives E_INVALIDARG.
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size())
        return E_INVALIDARG;
    return GiveText(entries_[index].name, name, length);
}

HRESULT SoapAttributeList::getValue(int index, const wchar_t** value, int* length)
{
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size())
        return E_INVALIDARG;
    return GiveText(entries_[index].value, value, length);
}
