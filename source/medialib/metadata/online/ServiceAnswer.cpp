/*
 * Turns a URL into a DOM document ready for XPath queries. The answer is fetched as a stream,
 * loaded, checked for a document type and an element, and only then given its selection settings.
 */
#include "medialib/metadata/online/ServiceAnswer.h"

#include "common/http/HttpClient.h"
#include "platform/com/Variant.h"

namespace {

// Service answers carry no document type; one that does could make its entities stand
// in for the texts we read.
bool HasDocumentType(IXMLDOMDocument2* document)
{
    // A document type is a direct child of the document, so walking the top-level nodes finds it
    // without descending into the elements.
    ComPtr<IXMLDOMNode> child;
    HRESULT hr = document->get_firstChild(&child);
    while (hr == S_OK && child) {
        DOMNodeType type = NODE_INVALID;
        if (SUCCEEDED(child->get_nodeType(&type)) && type == NODE_DOCUMENT_TYPE)
            return true;
        ComPtr<IXMLDOMNode> next;
        hr = child->get_nextSibling(&next);
        child = std::move(next);
    }
    return false;
}

} // namespace

ComPtr<IXMLDOMDocument2> FetchServiceAnswer(const std::wstring& url)
{
    ComPtr<IStream> stream;
    if (FAILED(HttpGetStream(url.c_str(), true, nullptr, 0, nullptr, nullptr, nullptr, nullptr, &stream, nullptr,
                             nullptr)))
        return nullptr;
    ComPtr<IXMLDOMDocument2> document;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // The order matters: load returns S_FALSE for malformed XML, which FAILED would not catch, and
    // the document type can be looked for only after loading.
    if (FAILED(CreateDomDocument(&document))
        || document->load(Variant(static_cast<IUnknown*>(stream.Get())), &loaded) != S_OK || loaded != VARIANT_TRUE
        || HasDocumentType(document.Get()))
        return nullptr;
    ComPtr<IXMLDOMElement> root;
    if (document->get_documentElement(&root) != S_OK || !root)
        return nullptr;
    document->setProperty(L"SelectionLanguage", Variant(L"XPath"));
    Variant space;
    // XPath 1.0 matches an unprefixed name only outside a namespace. With xmlns "urn:x" the
    // declaration is "xmlns:a='urn:x'", and a query must write "a:Title".
    if (root->getAttribute(L"xmlns", &space) == S_OK && space.vt == VT_BSTR) {
        const std::wstring declaration = L"xmlns:a='" + std::wstring(BstrView(space.bstrVal)) + L"'";
        document->setProperty(L"SelectionNamespaces", Variant(declaration));
    }
    return document;
}
