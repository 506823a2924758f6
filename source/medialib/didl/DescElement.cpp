/*
 * Replays stored markup as SAX events by parsing it inside a temporary wrapper element.
 * WriteElementWith sends the real desc tags itself, which is why a filter sits between the reader
 * and the target.
 */
#include "medialib/didl/DescElement.h"

#include "medialib/didl/SaxInnerContentFilter.h"
#include "platform/com/Variant.h"

#include <new>
#include <string>

HRESULT DescElement::LoadXml(ISAXContentHandler* target, std::wstring_view markup)
{
    if (!target)
        return E_POINTER;
    std::wstring wrapped;
    try {
        // The two tags take 6 + 7 = 13 characters. The wrapper gives the parser the single root it
        // needs, even for mixed markup such as "a<b/>c".
        wrapped.reserve(markup.size() + 13);
        wrapped.append(L"<desc>").append(markup).append(L"</desc>");
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    ComPtr<ISAXXMLReader> reader;
    HRESULT hr = CreateSaxXmlReader(&reader);
    if (FAILED(hr))
        return hr;
    ComPtr<SaxInnerContentFilter> filter = MakeComObject<SaxInnerContentFilter>(target);
    if (!filter)
        return E_OUTOFMEMORY;
    if (FAILED(hr = reader->putContentHandler(filter.Get())))
        return hr;
    return reader->parse(Variant(std::wstring_view(wrapped)));
}
