#pragma once
// The attribute list handed to the XML writer's start-element calls while an envelope is
// written: (qualified name, value) entries added in order and cleared between elements.
#include "medialib/didl/WriterAttributeList.h"

#include <string_view>
#include <vector>

class SoapAttributeList final : public WriterAttributeList {
public:
    // The texts must outlive the element's start call.
    void Add(std::wstring_view qualifiedName, std::wstring_view value);
    void Clear() { entries_.clear(); }

    HRESULT getLength(int* length) override;
    HRESULT getQName(int index, const wchar_t** name, int* length) override;
    HRESULT getValue(int index, const wchar_t** value, int* length) override;

private:
    struct Entry {
        std::wstring_view name;
        std::wstring_view value;
    };
    std::vector<Entry> entries_;
};
