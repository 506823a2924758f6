#include "common/XmlRootChildren.h"

#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

void ForEachRootChildElement(std::wstring_view path, const std::function<void(IXMLDOMElement*)>& visit)
{
    ComPtr<IXMLDOMDocument2> document;
    if (FAILED(CreateDomDocument(&document)) || FAILED(document->put_async(VARIANT_FALSE)))
        return;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (document->load(Variant(path), &loaded) != S_OK || loaded != VARIANT_TRUE)
        return;
    ComPtr<IXMLDOMElement> root;
    if (document->get_documentElement(&root) == S_OK)
        ForEachChildElement(root.Get(), visit);
}

void ForEachChildElement(IXMLDOMNode* parent, const std::function<void(IXMLDOMElement*)>& visit)
{
    ComPtr<IXMLDOMNode> child;
    HRESULT hr = parent->get_firstChild(&child);
    while (hr == S_OK && child) {
        DOMNodeType type = NODE_INVALID;
        ComPtr<IXMLDOMElement> element;
        if (SUCCEEDED(child->get_nodeType(&type)) && type == NODE_ELEMENT && SUCCEEDED(child.As(&element)))
            visit(element.Get());
        ComPtr<IXMLDOMNode> next;
        hr = child->get_nextSibling(&next);
        child = std::move(next);
    }
}
