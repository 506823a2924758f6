#pragma once
// What a DOM node answers, computed from its place in a tree. The COM node objects
// forward here.
#include "platform/com/HResult.h"
#include "platform/xml/DomTree.h"
#include "platform/xml/XmlDom.h"

#include <string>
#include <string_view>
#include <vector>

// One node of a tree. A namespace declaration shown as an attribute has the declaring
// element as its node and the declaration in `declaration`.
struct DomNodeRef {
    DomTreeRef tree;
    xmlNodePtr node = nullptr;
    xmlNsPtr declaration = nullptr;

    explicit operator bool() const { return node != nullptr; }
};

namespace DomNodeOps {
DOMNodeType NodeType(const DomNodeRef& ref);
std::wstring NodeName(const DomNodeRef& ref);
std::wstring BaseName(const DomNodeRef& ref);
std::wstring Prefix(const DomNodeRef& ref);
std::wstring NamespaceUri(const DomNodeRef& ref);
std::wstring Text(const DomNodeRef& ref);

// Empty refs when there is no such node.
DomNodeRef Parent(const DomNodeRef& ref);
DomNodeRef FirstChild(const DomNodeRef& ref);
DomNodeRef NextSibling(const DomNodeRef& ref);
std::vector<DomNodeRef> Children(const DomNodeRef& ref);
// Namespace declarations first, then the attributes, each in document order.
std::vector<DomNodeRef> Attributes(const DomNodeRef& ref);
// The attribute (or declaration, for "xmlns" and "xmlns:p") of an element by its
// qualified name; an empty ref when there is none.
DomNodeRef FindAttribute(const DomNodeRef& element, std::wstring_view qualifiedName);

// XPath 1.0 from the node; XML_E_XPATH when the expression fails or gives no node set.
HRESULT Select(const DomNodeRef& context, std::wstring_view expression, std::vector<DomNodeRef>& nodes);
}
