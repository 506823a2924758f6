/*
 * Presents borrowed attributes as a SAX attribute list addressed by index. Only pointers are
 * stored, so each attribute must stay alive and in place until the list is cleared or no longer
 * read.
 */
#include "medialib/didl/DidlAttributeList.h"

#include <new>

HRESULT DidlAttributeList::Add(const IMediaAttribute* attribute)
{
    try {
        attributes.push_back(attribute);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT DidlAttributeList::getLength(int* length)
{
    if (!length)
        return E_POINTER;
    *length = static_cast<int>(attributes.size());
    return S_OK;
}

HRESULT DidlAttributeList::getQName(int index, const wchar_t** name, int* length)
{
    // The sign is tested before the cast, since -1 as size_t would be a huge number; an empty list
    // refuses every index.
    if (index < 0 || static_cast<size_t>(index) >= attributes.size())
        return E_INVALIDARG;
    return GiveText(attributes[index]->GetName(), name, length);
}

HRESULT DidlAttributeList::getValue(int index, const wchar_t** value, int* length)
{
    if (index < 0 || static_cast<size_t>(index) >= attributes.size())
        return E_INVALIDARG;
    return GiveText(attributes[index]->GetValue(), value, length);
}
