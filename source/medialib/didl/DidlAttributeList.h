#pragma once
// The attributes of one element or object, as the DIDL-Lite writer passes them to
// startElement. The attributes are borrowed and must outlive the call.
#include "medialib/didl/IMediaAttribute.h"
#include "medialib/didl/WriterAttributeList.h"

#include <vector>

class DidlAttributeList final : public WriterAttributeList {
public:
    // E_OUTOFMEMORY when the list cannot grow.
    HRESULT Add(const IMediaAttribute* attribute);
    // Empties the list for the next element; its room stays.
    void Clear() { attributes.clear(); }

    HRESULT getLength(int* length) override;
    HRESULT getQName(int index, const wchar_t** name, int* length) override;
    HRESULT getValue(int index, const wchar_t** value, int* length) override;

private:
    std::vector<const IMediaAttribute*> attributes;
};
