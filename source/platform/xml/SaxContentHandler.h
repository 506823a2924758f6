#pragma once
// A content handler that accepts every event and does nothing with it: handlers derive
// from it and override only the events they use.
#include "platform/com/ComObject.h"
#include "platform/xml/XmlSax.h"

class SaxContentHandler : public ComObject<ISAXContentHandler> {
public:
    HRESULT putDocumentLocator(ISAXLocator*) override { return S_OK; }
    HRESULT startDocument() override { return S_OK; }
    HRESULT endDocument() override { return S_OK; }
    HRESULT startPrefixMapping(const wchar_t*, int, const wchar_t*, int) override { return S_OK; }
    HRESULT endPrefixMapping(const wchar_t*, int) override { return S_OK; }
    HRESULT startElement(const wchar_t*, int, const wchar_t*, int, const wchar_t*, int, ISAXAttributes*) override
    {
        return S_OK;
    }
    HRESULT endElement(const wchar_t*, int, const wchar_t*, int, const wchar_t*, int) override { return S_OK; }
    HRESULT characters(const wchar_t*, int) override { return S_OK; }
    HRESULT ignorableWhitespace(const wchar_t*, int) override { return S_OK; }
    HRESULT processingInstruction(const wchar_t*, int, const wchar_t*, int) override { return S_OK; }
    HRESULT skippedEntity(const wchar_t*, int) override { return S_OK; }
};
