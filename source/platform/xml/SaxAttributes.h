#pragma once
// The attribute list the reader hands to startElement; refilled for every start tag.
// Callers of the writer fill it as well, with qualified names and values only.
#include "platform/com/ComObject.h"
#include "platform/xml/XmlSax.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SaxAttributes final : public ComObject<ISAXAttributes> {
public:
    struct Entry {
        std::wstring uri;
        std::wstring localName;
        std::wstring qName;
        std::wstring value;
    };

    // Empties the list, keeping the storage of its entries.
    void Clear() { count_ = 0; }
    // The next entry to fill.
    Entry& Add();
    // Replaces the list with entries of a qualified name and a value (no URI, no local name).
    void Assign(std::initializer_list<std::pair<std::wstring_view, std::wstring_view>> entries);

    HRESULT getLength(int* length) override;
    HRESULT getURI(int index, const wchar_t** uri, int* length) override;
    HRESULT getLocalName(int index, const wchar_t** name, int* length) override;
    HRESULT getQName(int index, const wchar_t** name, int* length) override;
    HRESULT getValue(int index, const wchar_t** value, int* length) override;
    HRESULT getIndexFromQName(const wchar_t* name, int nameLength, int* index) override;
    HRESULT getValueFromQName(const wchar_t* name, int nameLength, const wchar_t** value, int* valueLength) override;

private:
    HRESULT Field(int index, std::wstring Entry::*field, const wchar_t** text, int* length) const;

    std::vector<Entry> entries_;
    std::size_t count_ = 0;
};
