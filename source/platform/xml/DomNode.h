/*
 * Maps each interface call onto a free function in DomNodeCalls, handing it the position that the
 * derived class returns from CurrentRef. Those functions stand outside the template, so the
 * document, element and plain node classes share one body for each. The script methods take the
 * same route into a local interface pointer, then let ScriptFaceOf turn the code and pointer into
 * the IDispatch result.
 */
#pragma once
// The COM objects of DOM nodes: one shared implementation of IXMLDOMNode, an element
// class that adds getAttribute, and the wrapping of a tree position into the right one.
#include "platform/com/ComObject.h"
#include "platform/xml/DomNodeOps.h"
#include "platform/xml/DomScript.h"
#include "platform/xml/XmlDom.h"

#include <vector>

// A new node object for the ref: an element object for elements. S_FALSE and null for
// an empty ref.
HRESULT WrapDomNode(const DomNodeRef& ref, IXMLDOMNode** node);
// Takes the vector by value, so a caller that is done with its own can move it in.
HRESULT WrapDomNodeList(std::vector<DomNodeRef> nodes, IXMLDOMNodeList** list);

namespace DomNodeCalls {
HRESULT Name(const DomNodeRef& ref, BSTR* name);
HRESULT Type(const DomNodeRef& ref, DOMNodeType* type);
HRESULT Parent(const DomNodeRef& ref, IXMLDOMNode** parent);
// An empty list, not S_FALSE, when there are no children.
HRESULT ChildNodes(const DomNodeRef& ref, IXMLDOMNodeList** children);
HRESULT FirstChild(const DomNodeRef& ref, IXMLDOMNode** child);
HRESULT NextSibling(const DomNodeRef& ref, IXMLDOMNode** sibling);
// S_FALSE and null for anything but an element.
HRESULT Attributes(const DomNodeRef& ref, IXMLDOMNamedNodeMap** attributes);
HRESULT Text(const DomNodeRef& ref, BSTR* text);
// The node's text as a string variant; no typed conversion takes place.
HRESULT TypedValue(const DomNodeRef& ref, VARIANT* value);
HRESULT NamespaceUri(const DomNodeRef& ref, BSTR* uri);
HRESULT Prefix(const DomNodeRef& ref, BSTR* prefix);
HRESULT BaseName(const DomNodeRef& ref, BSTR* name);
// S_FALSE and null when nothing matches, so callers cannot rely on having a list after a success
// code.
HRESULT SelectNodes(const DomNodeRef& ref, const OLECHAR* expression, IXMLDOMNodeList** nodes);
// The first match of the expression, or S_FALSE and null.
HRESULT SelectSingleNode(const DomNodeRef& ref, const OLECHAR* expression, IXMLDOMNode** node);
}

// IXMLDOMNode over the node that CurrentRef gives, and its script face; Interface is
// IXMLDOMNode or one derived from it.
template <class Interface>
class DomNodeBase : public ComObject<Interface, DispatchImpl<IDomNodeScript, DomNodeScriptDispatch>> {
public:
    // CurrentRef is asked anew on each call. For a DomDocument this matters: after a load, the
    // same object answers from the new tree.
    HRESULT get_nodeName(BSTR* name) override { return DomNodeCalls::Name(CurrentRef(), name); }
    HRESULT get_nodeType(DOMNodeType* type) override { return DomNodeCalls::Type(CurrentRef(), type); }
    HRESULT get_parentNode(IXMLDOMNode** parent) override { return DomNodeCalls::Parent(CurrentRef(), parent); }
    HRESULT get_childNodes(IXMLDOMNodeList** children) override
    {
        return DomNodeCalls::ChildNodes(CurrentRef(), children);
    }
    HRESULT get_firstChild(IXMLDOMNode** child) override { return DomNodeCalls::FirstChild(CurrentRef(), child); }
    HRESULT get_nextSibling(IXMLDOMNode** sibling) override { return DomNodeCalls::NextSibling(CurrentRef(), sibling); }
    HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override
    {
        return DomNodeCalls::Attributes(CurrentRef(), attributes);
    }
    HRESULT get_text(BSTR* text) override { return DomNodeCalls::Text(CurrentRef(), text); }
    HRESULT get_nodeTypedValue(VARIANT* value) override { return DomNodeCalls::TypedValue(CurrentRef(), value); }
    HRESULT get_namespaceURI(BSTR* uri) override { return DomNodeCalls::NamespaceUri(CurrentRef(), uri); }
    HRESULT get_prefix(BSTR* prefix) override { return DomNodeCalls::Prefix(CurrentRef(), prefix); }
    HRESULT get_baseName(BSTR* name) override { return DomNodeCalls::BaseName(CurrentRef(), name); }
    HRESULT selectNodes(const OLECHAR* expression, IXMLDOMNodeList** nodes) override
    {
        return DomNodeCalls::SelectNodes(CurrentRef(), expression, nodes);
    }
    HRESULT selectSingleNode(const OLECHAR* expression, IXMLDOMNode** node) override
    {
        return DomNodeCalls::SelectSingleNode(CurrentRef(), expression, node);
    }

    // The script side wants a LONG, so the type goes through a local enum. It starts as
    // NODE_INVALID, which is what the caller reads if the inner call fails.
    HRESULT ScriptNodeType(LONG* type) override
    {
        if (!type)
            return E_POINTER;
        DOMNodeType nodeType = NODE_INVALID;
        const HRESULT hr = get_nodeType(&nodeType);
        *type = nodeType;
        return hr;
    }
    // Parent, FirstChild and NextSibling have the same signature, so ScriptNode can take any of
    // them as a function pointer.
    HRESULT ScriptParentNode(IDispatch** parent) override { return ScriptNode(&DomNodeCalls::Parent, parent); }
    HRESULT ScriptFirstChild(IDispatch** child) override { return ScriptNode(&DomNodeCalls::FirstChild, child); }
    HRESULT ScriptNextSibling(IDispatch** sibling) override { return ScriptNode(&DomNodeCalls::NextSibling, sibling); }
    HRESULT ScriptChildNodes(IDispatch** children) override
    {
        // Starts null, so ScriptFaceOf receives a defined pointer even when the call returns
        // before writing one.
        IXMLDOMNodeList* list = nullptr;
        const HRESULT hr = DomNodeCalls::ChildNodes(CurrentRef(), &list);
        return ScriptFaceOf(hr, list, children);
    }
    HRESULT ScriptAttributes(IDispatch** attributes) override
    {
        IXMLDOMNamedNodeMap* map = nullptr;
        const HRESULT hr = DomNodeCalls::Attributes(CurrentRef(), &map);
        return ScriptFaceOf(hr, map, attributes);
    }
    HRESULT ScriptSelectNodes(BSTR expression, IDispatch** nodes) override
    {
        IXMLDOMNodeList* list = nullptr;
        // The same selection as selectNodes, so no match reaches ScriptFaceOf as S_FALSE with a
        // null list.
        const HRESULT hr = DomNodeCalls::SelectNodes(CurrentRef(), expression, &list);
        return ScriptFaceOf(hr, list, nodes);
    }
    HRESULT ScriptSelectSingleNode(BSTR expression, IDispatch** node) override
    {
        IXMLDOMNode* found = nullptr;
        const HRESULT hr = DomNodeCalls::SelectSingleNode(CurrentRef(), expression, &found);
        return ScriptFaceOf(hr, found, node);
    }
    // Elements and documents answer these two.
    HRESULT ScriptGetAttribute(BSTR, VARIANT*) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT ScriptDocumentElement(IDispatch**) override { return DISP_E_MEMBERNOTFOUND; }

protected:
    // Returns a reference, not a copy, so the ref must live in the object itself. DomNode and
    // DomElement keep theirs for life; DomDocument exchanges its ref on each load.
    virtual const DomNodeRef& CurrentRef() const = 0;

private:
    HRESULT ScriptNode(HRESULT (*step)(const DomNodeRef&, IXMLDOMNode**), IDispatch** node)
    {
        IXMLDOMNode* found = nullptr;
        // The step is given a local pointer, so its own null check passes whatever the caller
        // supplied.
        const HRESULT hr = step(CurrentRef(), &found);
        return ScriptFaceOf(hr, found, node);
    }
};

// Wraps positions that are not elements. WrapDomNode makes a new object each time, so two requests
// for one node give different pointers, and comparing pointers does not tell whether the nodes are
// the same.
class DomNode final : public DomNodeBase<IXMLDOMNode> {
public:
    explicit DomNode(DomNodeRef ref) : ref_(std::move(ref)) {}

protected:
    const DomNodeRef& CurrentRef() const override { return ref_; }

private:
    // Holds a share of the tree, which keeps it alive after the document has loaded another.
    DomNodeRef ref_;
};

// Adds attribute lookup to the shared node calls. Both WrapDomNode and DomDocument's
// get_documentElement create it, and they pass it element positions alone.
class DomElement final : public DomNodeBase<IXMLDOMElement> {
public:
    explicit DomElement(DomNodeRef ref) : ref_(std::move(ref)) {}

    HRESULT getAttribute(const OLECHAR* name, VARIANT* value) override;
    // The code passes through unchanged, so a script caller also gets S_FALSE and a VT_NULL
    // variant for a missing attribute.
    HRESULT ScriptGetAttribute(BSTR name, VARIANT* value) override { return getAttribute(name, value); }

protected:
    const DomNodeRef& CurrentRef() const override { return ref_; }

private:
    DomNodeRef ref_;
};
