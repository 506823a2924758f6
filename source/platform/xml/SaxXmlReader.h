/*
 * Settings stay in the object between parses: the put methods store them, and parse and parseURL
 * both pass their input to Parse, which applies them.
 */
#pragma once
// The SAX reader object: its handlers and size cap, and one SaxParse per parse call.
#include "platform/com/ComObject.h"
#include "platform/xml/XmlInput.h"
#include "platform/xml/XmlSax.h"

#include <cstddef>

class SaxXmlReader final : public ComObject<ISAXXMLReader> {
public:
    SaxXmlReader();

    HRESULT putContentHandler(ISAXContentHandler* handler) override;
    HRESULT getContentHandler(ISAXContentHandler** handler) override;
    HRESULT putErrorHandler(ISAXErrorHandler* handler) override;
    HRESULT getErrorHandler(ISAXErrorHandler** handler) override;
    HRESULT putProperty(const wchar_t* name, VARIANT value) override;
    HRESULT parse(VARIANT input) override;
    HRESULT parseURL(const wchar_t* url) override;

private:
    HRESULT Parse(XmlInput input);

    ComPtr<ISAXContentHandler> content_;
    ComPtr<ISAXErrorHandler> errors_;
    // In bytes; set by the constructor and replaced through max-xml-size.
    std::size_t sizeCap_;
    // Makes Parse call ForceUtf8 on the input.
    bool inputUtf8_ = false;
};
