#pragma once
// The XML writer: a SAX content handler (ask it for ISAXContentHandler) that writes
// what it is given into an IStream.
//
// Text escapes "&", "<" and ">"; attribute values also '"', in double quotes; nothing
// else is escaped. Characters that XML 1.0 cannot carry (C0 controls other than tab,
// line feed and carriage return, U+FFFE, U+FFFF, lone surrogates, values above
// U+10FFFF) are written as U+FFFD; a UTF-16 surrogate pair held in two wide characters
// is written as the one character it stands for. Qualified names are written as given;
// namespace declarations are ordinary attributes ("xmlns:p") and startPrefixMapping
// writes nothing. An element without content is written "<a/>". The attribute list of
// startElement is read through getLength, getQName and getValue only.
//
// startDocument writes the byte-order mark when asked, then, unless omitted,
// <?xml version="1.0" encoding="UTF-8" standalone="yes"?> (with the chosen version and
// encoding; standalone only when set), followed directly by the root element.
// Output is buffered and written to the stream when the buffer fills, on flush and at
// endDocument. The first failure of the stream is returned by that call and every later one.
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

struct IMXWriter : IUnknown {
    static constexpr GUID Iid = MakeGuid("4D7FF4BA-1565-4EA8-94E1-6E724A46F98D");

    // VT_UNKNOWN or VT_DISPATCH holding an IStream or ISequentialStream; VT_EMPTY
    // detaches the current output.
    virtual HRESULT put_output(VARIANT output) = 0;
    // "UTF-8" or "UTF-16" (little-endian), in any case; E_INVALIDARG otherwise.
    // Default "UTF-16".
    virtual HRESULT put_encoding(const OLECHAR* encoding) = 0;
    // Default on.
    virtual HRESULT put_byteOrderMark(VARIANT_BOOL writeMark) = 0;
    // Default off: with it, each start tag and the end tag of an element with element
    // children go on a new line ("\r\n") indented by one tab per level, except inside
    // elements that have text.
    virtual HRESULT put_indent(VARIANT_BOOL indent) = 0;
    // Default off.
    virtual HRESULT put_standalone(VARIANT_BOOL standalone) = 0;
    // Default off.
    virtual HRESULT put_omitXMLDeclaration(VARIANT_BOOL omit) = 0;
    // Default "1.0".
    virtual HRESULT put_version(const OLECHAR* version) = 0;
    // Default off: with it, text is written without escaping.
    virtual HRESULT put_disableOutputEscaping(VARIANT_BOOL disable) = 0;
    // Writes the buffered output to the stream.
    virtual HRESULT flush() = 0;
};

inline constexpr CLSID CLSID_MXXMLWriter = MakeGuid("FC220AD8-A72A-4EE8-926E-0B7AD152A020");

HRESULT CreateMxXmlWriter(IMXWriter** writer);
