/*
 * Declares a COM object whose two interfaces work on one state: IMXWriter sets the output and the
 * format, and ISAXContentHandler takes the events to be written. put_output has to come first,
 * since without a stream the writing events return E_UNEXPECTED. The private helpers keep
 * encoding, pending tags and stream writes apart, so that events deal in text.
 */
#pragma once
// The XML writer object (see XmlWriter.h for what it writes).
#include "platform/com/ComObject.h"
#include "platform/com/Stream.h"
#include "platform/xml/XmlOutputEncoder.h"
#include "platform/xml/XmlSax.h"
#include "platform/xml/XmlWriter.h"

#include <string>
#include <vector>

class MxXmlWriter final : public ComObject<IMXWriter, ISAXContentHandler> {
public:
    HRESULT put_output(VARIANT output) override;
    HRESULT put_encoding(const OLECHAR* encoding) override;
    HRESULT put_byteOrderMark(VARIANT_BOOL writeMark) override;
    HRESULT put_indent(VARIANT_BOOL indent) override;
    HRESULT put_standalone(VARIANT_BOOL standalone) override;
    HRESULT put_omitXMLDeclaration(VARIANT_BOOL omit) override;
    HRESULT put_version(const OLECHAR* version) override;
    HRESULT put_disableOutputEscaping(VARIANT_BOOL disable) override;
    HRESULT flush() override;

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
    // What indentation needs to know about an element that is started but not ended.
    struct OpenElement {
        bool hasElements = false;
        bool hasText = false;
    };

    // S_OK when output can be written: there is a stream and no write has failed.
    HRESULT Ready() const;
    // Appends to buffer_ and never touches the stream. Escaping is off by default, so text and
    // attribute values must name their kind.
    void Write(std::wstring_view text, XmlEscape escape = XmlEscape::None);
    // Ends a start tag left open for a possible "<a/>".
    void CloseStartTag();
    void NewLine(std::size_t depth);
    // Uses output_ untested when the buffer holds anything, so callers check Ready or output_
    // first.
    HRESULT WriteBuffer();
    HRESULT AfterWrite();

    ComPtr<ISequentialStream> output_;
    // True selects UTF-16, the encoding used until put_encoding is called.
    XmlOutputEncoder encoder_{true};
    bool byteOrderMark_ = true;
    bool indent_ = false;
    bool standalone_ = false;
    bool omitDeclaration_ = false;
    bool disableEscaping_ = false;
    std::wstring version_ = L"1.0";
    // Encoded bytes not yet sent, in UTF-8 or UTF-16, so its size counts bytes and not characters.
    std::string buffer_;
    // Innermost element last; the size is the indentation depth of a new child.
    std::vector<OpenElement> open_;
    // While true, the pending tag belongs to the last entry of open_.
    bool startTagOpen_ = false;
    // The failure that stopped the output; later writing events return it.
    HRESULT failure_ = S_OK;
};
