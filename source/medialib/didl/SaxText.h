#pragma once
// The texts that SAX callbacks hand over as pointer and length.
#include "platform/xml/XmlSax.h"

#include <cstddef>
#include <string_view>

// The text as a view; empty for a null pointer or a length of 0 or less.
inline std::wstring_view SaxText(const wchar_t* text, int length)
{
    return text && length > 0 ? std::wstring_view(text, static_cast<std::size_t>(length)) : std::wstring_view();
}

// Calls use(name, value) for each attribute of a list, which may be null; a failure of
// the list or of use ends it.
template <typename Use>
HRESULT ForEachAttribute(ISAXAttributes* attributes, Use use)
{
    if (!attributes)
        return S_OK;
    int count = 0;
    HRESULT hr = attributes->getLength(&count);
    if (FAILED(hr))
        return hr;
    for (int i = 0; i < count; ++i) {
        const wchar_t* name = nullptr;
        const wchar_t* value = nullptr;
        int nameLength = 0;
        int valueLength = 0;
        if (FAILED(hr = attributes->getQName(i, &name, &nameLength))
            || FAILED(hr = attributes->getValue(i, &value, &valueLength))
            || FAILED(hr = use(SaxText(name, nameLength), SaxText(value, valueLength))))
            return hr;
    }
    return S_OK;
}
