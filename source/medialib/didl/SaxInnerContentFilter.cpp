/*
 * Strips the outermost element from a SAX stream by tracking the nesting depth and forwarding
 * events only while inside it.
 */
#include "medialib/didl/SaxInnerContentFilter.h"

HRESULT SaxInnerContentFilter::startElement(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                            int localLength, const wchar_t* qName, int qNameLength,
                                            ISAXAttributes* attributes)
{
    HRESULT hr = S_OK;
    if (depth > 0)
        hr = target->startElement(uri, uriLength, localName, localLength, qName, qNameLength, attributes);
    // Counted after the test, so the outermost start is dropped, and counted even when the target
    // fails.
    ++depth;
    return hr;
}

HRESULT SaxInnerContentFilter::endElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localLength,
                                          const wchar_t* qName, int qNameLength)
{
    // Lowered before the test, mirroring startElement: the outermost end brings depth to 0 and is
    // dropped.
    --depth;
    return depth > 0 ? target->endElement(uri, uriLength, localName, localLength, qName, qNameLength) : S_OK;
}

HRESULT SaxInnerContentFilter::characters(const wchar_t* text, int length)
{
    return depth > 0 ? target->characters(text, length) : S_OK;
}
