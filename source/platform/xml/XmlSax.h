#pragma once
// The SAX reader and its handler interfaces. Names arrive as pointer and length (not
// NUL-terminated), exactly as written in the document. Parsing is as safe as the DOM's
// (see XmlDom.h).
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

struct ISAXLocator : IUnknown {
    static constexpr GUID Iid = MakeGuid("69CB65FD-7ACC-4F6F-B005-9E88D61EA712");

    virtual HRESULT getColumnNumber(int* column) = 0;
    virtual HRESULT getLineNumber(int* line) = 0;
};

// The attributes of one start tag, valid during that startElement call only. Namespace
// declarations are not among them (they come through startPrefixMapping).
struct ISAXAttributes : IUnknown {
    static constexpr GUID Iid = MakeGuid("913AC350-7E21-479F-80E6-4567B7F79623");

    virtual HRESULT getLength(int* length) = 0;
    virtual HRESULT getURI(int index, const wchar_t** uri, int* length) = 0;
    virtual HRESULT getLocalName(int index, const wchar_t** name, int* length) = 0;
    virtual HRESULT getQName(int index, const wchar_t** name, int* length) = 0;
    virtual HRESULT getValue(int index, const wchar_t** value, int* length) = 0;
    // E_INVALIDARG when no attribute has that qualified name.
    virtual HRESULT getIndexFromQName(const wchar_t* name, int nameLength, int* index) = 0;
    virtual HRESULT getValueFromQName(const wchar_t* name, int nameLength, const wchar_t** value, int* valueLength) = 0;
};

// A failure returned by any callback stops the parse; parse then returns that code and
// no further callback comes. The text of one node may arrive in several characters calls.
struct ISAXContentHandler : IUnknown {
    static constexpr GUID Iid = MakeGuid("B3BBF533-53E9-4B1D-8A94-E61FE4C55BFA");

    virtual HRESULT putDocumentLocator(ISAXLocator* locator) = 0;
    virtual HRESULT startDocument() = 0;
    virtual HRESULT endDocument() = 0;
    virtual HRESULT startPrefixMapping(const wchar_t* prefix, int prefixLength, const wchar_t* uri, int uriLength) = 0;
    virtual HRESULT endPrefixMapping(const wchar_t* prefix, int prefixLength) = 0;
    virtual HRESULT startElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                                 const wchar_t* qName, int qNameLength, ISAXAttributes* attributes) = 0;
    virtual HRESULT endElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                               const wchar_t* qName, int qNameLength) = 0;
    virtual HRESULT characters(const wchar_t* text, int length) = 0;
    virtual HRESULT ignorableWhitespace(const wchar_t* text, int length) = 0;
    virtual HRESULT processingInstruction(const wchar_t* target, int targetLength, const wchar_t* data,
                                          int dataLength) = 0;
    // An external entity, which is never loaded.
    virtual HRESULT skippedEntity(const wchar_t* name, int length) = 0;
};

// message is NUL-terminated. After fatalError the parse fails: with the failure the
// handler returned, else with the error's code. A failure returned by error or warning
// stops the parse with that code.
struct ISAXErrorHandler : IUnknown {
    static constexpr GUID Iid = MakeGuid("34F04DF0-19F8-4509-B975-52F4E14FCA04");

    virtual HRESULT error(ISAXLocator* locator, const wchar_t* message, HRESULT code) = 0;
    virtual HRESULT fatalError(ISAXLocator* locator, const wchar_t* message, HRESULT code) = 0;
    virtual HRESULT warning(ISAXLocator* locator, const wchar_t* message, HRESULT code) = 0;
};

struct ISAXXMLReader : IUnknown {
    static constexpr GUID Iid = MakeGuid("A4F96ED0-F829-476E-81C0-CDC7BD2A0802");

    virtual HRESULT putContentHandler(ISAXContentHandler* handler) = 0;
    virtual HRESULT getContentHandler(ISAXContentHandler** handler) = 0;
    virtual HRESULT putErrorHandler(ISAXErrorHandler* handler) = 0;
    virtual HRESULT getErrorHandler(ISAXErrorHandler** handler) = 0;
    // "max-xml-size": the size cap in KB (at least 1). "input-utf8" (a flag): the bytes of
    // a stream or byte array are UTF-8 whatever their declaration or byte-order mark says,
    // for an internal pipe whose writer converted the text. E_INVALIDARG for anything else.
    virtual HRESULT putProperty(const wchar_t* name, VARIANT value) = 0;
    // input: VT_BSTR with XML text (parsed as Unicode whatever its declaration says);
    // VT_UNKNOWN or VT_DISPATCH with an IStream or ISequentialStream, read in chunks as
    // it delivers them until it reads nothing (its size is never asked); VT_ARRAY|VT_UI1
    // bytes. Streams and bytes follow their byte-order mark and encoding declaration.
    // S_OK, the failure a handler returned, a stream's read failure, or an XML_E_ code.
    virtual HRESULT parse(VARIANT input) = 0;
    // A local file path (or a "file://" URL); network URLs fail with XML_E_RESOURCE.
    virtual HRESULT parseURL(const wchar_t* url) = 0;
};

inline constexpr CLSID CLSID_SAXXMLReader = MakeGuid("079AA557-4A18-424A-8EEE-E39F0A8D41B9");

HRESULT CreateSaxXmlReader(ISAXXMLReader** reader);
