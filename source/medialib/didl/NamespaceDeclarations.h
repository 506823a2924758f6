#pragma once
// The namespace declarations of a DIDL-Lite root element, passed to startElement as
// its attributes: "xmlns:prefix" (or "xmlns" for the empty prefix) = the URI.
#include "medialib/didl/WriterAttributeList.h"

#include <string>
#include <string_view>
#include <vector>

class NamespaceDeclarations final : public WriterAttributeList {
public:
    // E_OUTOFMEMORY when the list cannot grow.
    HRESULT Add(std::wstring_view prefix, std::wstring_view uri);

    HRESULT getLength(int* length) override;
    HRESULT getQName(int index, const wchar_t** name, int* length) override;
    HRESULT getValue(int index, const wchar_t** value, int* length) override;

private:
    struct Declaration {
        std::wstring qualifiedName;
        std::wstring uri;
    };
    std::vector<Declaration> declarations;
};
