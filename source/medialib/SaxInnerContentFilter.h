/*
 * Lets a handler meant for the content of an element be driven by a parser that reads the whole
 * document. The filter is itself a content handler, so it takes the target's place at the parser.
 * Its callbacks share one depth count and must arrive in document order, each start matched by its
 * end.
 */
#pragma once
// A content handler that passes on to its target only the elements and text strictly
// inside the outermost element; everything else is accepted and dropped.
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/xml/XmlSax.h"

class SaxInnerContentFilter final : public ComObject<ISAXContentHandler> {
public:
    explicit SaxInnerContentFilter(ISAXContentHandler* target) : target(target) {}

    HRESULT putDocumentLocator(ISAXLocator* locator) override;
    HRESULT startDocument() override;
    HRESULT endDocument() override;
    HRESULT startPrefixMapping(const wchar_t* prefix, int prefixLength, const wchar_t* uri, int uriLength) override;
    HRESULT endPrefixMapping(const wchar_t* prefix, int prefixLength) override;
    HRESULT startElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                         const wchar_t* qName, int qNameLength, ISAXAttributes* attributes) override;
    HRESULT endElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                       const wchar_t* qName, int qNameLength) override;
    HRESULT characters(const wchar_t* text, int length) override;
    HRESULT ignorableWhitespace(const wchar_t* text, int length) override;
    HRESULT processingInstruction(const wchar_t* target, int targetLength, const wchar_t* data,
                                  int dataLength) override;
    HRESULT skippedEntity(const wchar_t* name, int length) override;

private:
    // Must not be null, since events are forwarded without a test.
    ComPtr<ISAXContentHandler> target;
    // Open elements, the outermost included; back at 0 once the document has closed them.
    int depth = 0;
};
