#pragma once
// The base of the attribute lists that the DIDL-Lite writer hands to a content
// handler: they answer the count, the qualified name and the value by index; the
// other operations give nothing.
#include "platform/com/ComObject.h"
#include "platform/xml/XmlSax.h"

#include <string_view>

class WriterAttributeList : public ComObject<ISAXAttributes> {
public:
    HRESULT getURI(int index, const wchar_t** uri, int* length) override;
    HRESULT getLocalName(int index, const wchar_t** name, int* length) override;
    HRESULT getIndexFromQName(const wchar_t* name, int nameLength, int* index) override;
    HRESULT getValueFromQName(const wchar_t* name, int nameLength, const wchar_t** value, int* valueLength) override;

protected:
    // Hands out a text that lives as long as the list.
    static HRESULT GiveText(std::wstring_view text, const wchar_t** pointer, int* length);
};
