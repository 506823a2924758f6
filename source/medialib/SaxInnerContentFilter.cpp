/*
 * Counts open elements and forwards an event only when it lies below the outermost one. Document,
 * prefix, whitespace and instruction events are answered with S_OK at every depth, so the target
 * gets no signal of where the document starts or ends.
 */
#include "medialib/SaxInnerContentFilter.h"

HRESULT SaxInnerContentFilter::putDocumentLocator(ISAXLocator*)
{
    return S_OK;
}

HRESULT SaxInnerContentFilter::startDocument()
{
    return S_OK;
}

HRESULT SaxInnerContentFilter::endDocument()
{
    return S_OK;
}

HRESULT SaxInnerContentFilter::startPrefixMapping(const wchar_t*, int, const wchar_t*, int)
{
    return S_OK;
}

HRESULT SaxInnerContentFilter::endPrefixMapping(const wchar_t*, int)
{
    return S_OK;
}

HRESULT SaxInnerContentFilter::startElement(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                            int localLength, const wchar_t* qName, int qNameLength,
                                            ISAXAttributes* attributes)
{
    HRESULT hr = S_OK;
    // Tested before counting here and after uncounting in endElement, so both tags of one element
    // get the same answer. In <a><b/></a>, b starts at depth 1 and ends back at 1, so it passes; a
    // does both at 0 and is withheld.
    if (depth > 0)
        hr = target->startElement(uri, uriLength, localName, localLength, qName, qNameLength, attributes);
    ++depth;
    return hr;
}

HRESULT SaxInnerContentFilter::endElement(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                          int localLength, const wchar_t* qName, int qNameLength)
{
    --depth;
    return depth > 0 ? target->endElement(uri, uriLength, localName, localLength, qName, qNameLength) : S_OK;
}

HRESULT SaxInnerContentFilter::characters(const wchar_t* text, int length)
{
    return depth > 0 ? target->characters(text, length) : S_OK;
}

HRESULT SaxInnerContentFilter::ignorableWhitespace(const wchar_t*, int)
{
    return S_OK;
}

HRESULT SaxInnerContentFilter::processingInstruction(const wchar_t*, int, const wchar_t*, int)
{
    return S_OK;
}

HRESULT SaxInnerContentFilter::skippedEntity(const wchar_t*, int)
{
    return S_OK;
}
