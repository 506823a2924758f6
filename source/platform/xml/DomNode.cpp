/*
 * Turns tree positions and text into COM results. The functions of DomNodeCalls ask DomNodeOps for
 * a position, a list or a string, then pass it to a helper that wraps it in a new object or a
 * BSTR. Success with nothing to give is S_FALSE with a null pointer, while a failed allocation is
 * E_OUTOFMEMORY, so callers must check the pointer as well as the code.
 */
#include "platform/xml/DomNode.h"

#include "platform/xml/DomNodeList.h"
#include "platform/xml/XmlText.h"

namespace {
// Passes the object's reference to the caller, who must release it. The target is not checked
// here, so callers test it first.
template <class Object, class Interface>
HRESULT Hand(ComPtr<Object> object, Interface** target)
{
    if (!object)
        return E_OUTOFMEMORY;
    *target = object.Detach();
    return S_OK;
}

HRESULT ReturnNode(const DomNodeRef& ref, IXMLDOMNode** node)
{
    if (!node)
        return E_POINTER;
    *node = nullptr;
    return WrapDomNode(ref, node);
}

HRESULT ReturnTextVariant(std::wstring_view text, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    // VariantInit does not release earlier contents, so the variant is treated as pure output.
    VariantInit(value);
    BSTR copy = nullptr;
    HRESULT hr = ReturnBstr(text, &copy);
    if (FAILED(hr))
        return hr;
    // The type is set once the string exists; on failure the variant stays empty instead of naming
    // a string it lacks.
    value->vt = VT_BSTR;
    value->bstrVal = copy;
    return S_OK;
}
}

HRESULT WrapDomNode(const DomNodeRef& ref, IXMLDOMNode** node)
{
    if (!node)
        return E_POINTER;
    *node = nullptr;
    if (!ref)
        return S_FALSE;
    // Elements need their own class because getAttribute exists on that interface alone.
    if (DomNodeOps::NodeType(ref) == NODE_ELEMENT) {
        ComPtr<DomElement> element = MakeComObject<DomElement>(ref);
        if (!element)
            return E_OUTOFMEMORY;
        *node = static_cast<IXMLDOMNode*>(element.Detach());
        return S_OK;
    }
    // Any other kind gets the plain node class, a document position included, so the result is
    // then not a DomDocument.
    return Hand(MakeComObject<DomNode>(ref), node);
}

HRESULT WrapDomNodeList(std::vector<DomNodeRef> nodes, IXMLDOMNodeList** list)
{
    if (!list)
        return E_POINTER;
    *list = nullptr;
    // An empty vector still becomes a list object.
    return Hand(MakeComObject<DomNodeList>(std::move(nodes)), list);
}

HRESULT DomElement::getAttribute(const OLECHAR* name, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    DomNodeRef attribute = DomNodeOps::FindAttribute(ref_, WideInput(name));
    if (!attribute) {
        // VT_NULL with S_FALSE tells a missing attribute from one whose value is empty, which
        // comes back as a string with S_OK.
        value->vt = VT_NULL;
        return S_FALSE;
    }
    return ReturnTextVariant(DomNodeOps::Text(attribute), value);
}

namespace DomNodeCalls {
HRESULT Name(const DomNodeRef& ref, BSTR* name)
{
    return ReturnBstr(DomNodeOps::NodeName(ref), name);
}

HRESULT Type(const DomNodeRef& ref, DOMNodeType* type)
{
    if (!type)
        return E_POINTER;
    *type = DomNodeOps::NodeType(ref);
    return S_OK;
}

HRESULT Parent(const DomNodeRef& ref, IXMLDOMNode** parent)
{
    return ReturnNode(DomNodeOps::Parent(ref), parent);
}

HRESULT ChildNodes(const DomNodeRef& ref, IXMLDOMNodeList** children)
{
    // A node without children gives an empty list and S_OK, unlike SelectNodes, which gives no
    // list when nothing matches.
    return WrapDomNodeList(DomNodeOps::Children(ref), children);
}

HRESULT FirstChild(const DomNodeRef& ref, IXMLDOMNode** child)
{
    return ReturnNode(DomNodeOps::FirstChild(ref), child);
}

HRESULT NextSibling(const DomNodeRef& ref, IXMLDOMNode** sibling)
{
    return ReturnNode(DomNodeOps::NextSibling(ref), sibling);
}

HRESULT Attributes(const DomNodeRef& ref, IXMLDOMNamedNodeMap** attributes)
{
    if (!attributes)
        return E_POINTER;
    *attributes = nullptr;
    // Non-elements have no map at all, while an element without attributes gets an empty one. A
    // ref with its declaration set is turned away too.
    if (DomNodeOps::NodeType(ref) != NODE_ELEMENT || ref.declaration)
        return S_FALSE;
    return Hand(MakeComObject<DomAttributeMap>(DomNodeOps::Attributes(ref)), attributes);
}

HRESULT Text(const DomNodeRef& ref, BSTR* text)
{
    return ReturnBstr(DomNodeOps::Text(ref), text);
}

HRESULT TypedValue(const DomNodeRef& ref, VARIANT* value)
{
    // The value is the same text as Text gives, put in a string variant whatever the node holds.
    return ReturnTextVariant(DomNodeOps::Text(ref), value);
}

HRESULT NamespaceUri(const DomNodeRef& ref, BSTR* uri)
{
    return ReturnBstr(DomNodeOps::NamespaceUri(ref), uri);
}

HRESULT Prefix(const DomNodeRef& ref, BSTR* prefix)
{
    return ReturnBstr(DomNodeOps::Prefix(ref), prefix);
}

HRESULT BaseName(const DomNodeRef& ref, BSTR* name)
{
    return ReturnBstr(DomNodeOps::BaseName(ref), name);
}

HRESULT SelectNodes(const DomNodeRef& ref, const OLECHAR* expression, IXMLDOMNodeList** nodes)
{
    if (!nodes)
        return E_POINTER;
    *nodes = nullptr;
    std::vector<DomNodeRef> found;
    HRESULT hr = DomNodeOps::Select(ref, WideInput(expression), found);
    // A failed selection keeps its own error code, and the list pointer is already null.
    if (FAILED(hr))
        return hr;
    if (found.empty())
        return S_FALSE;
    return WrapDomNodeList(std::move(found), nodes);
}

HRESULT SelectSingleNode(const DomNodeRef& ref, const OLECHAR* expression, IXMLDOMNode** node)
{
    if (!node)
        return E_POINTER;
    *node = nullptr;
    std::vector<DomNodeRef> found;
    HRESULT hr = DomNodeOps::Select(ref, WideInput(expression), found);
    if (FAILED(hr))
        return hr;
    // The whole expression is evaluated and the first result taken; with none, the empty ref makes
    // WrapDomNode answer S_FALSE.
    return WrapDomNode(found.empty() ? DomNodeRef{} : found.front(), node);
}
}
