#pragma once
// A content handler that passes on to its target only the elements and text strictly
// inside the outermost element; everything else is accepted and dropped.
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/xml/SaxContentHandler.h"

class SaxInnerContentFilter final : public SaxContentHandler {
public:
    explicit SaxInnerContentFilter(ISAXContentHandler* target) : target(target) {}

    HRESULT startElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                         const wchar_t* qName, int qNameLength, ISAXAttributes* attributes) override;
    HRESULT endElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                       const wchar_t* qName, int qNameLength) override;
    HRESULT characters(const wchar_t* text, int length) override;

private:
    ComPtr<ISAXContentHandler> target;
    int depth = 0;
};
