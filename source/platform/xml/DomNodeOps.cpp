/*
 * Answers DOM questions straight from libxml2's node structures and keeps no state between calls.
 * A ref stands either for a node or for a namespace declaration, which libxml2 stores apart from
 * the attributes; in the second case ref.node is the declaring element, so ref.declaration has to
 * be looked at first. Navigation steps over node kinds the DOM does not show, and a non-empty ref
 * it gives shares the tree of the ref it came from. Select runs XPath over the same tree and gives
 * refs of the same form.
 */
#include "platform/xml/DomNodeOps.h"

#include "platform/xml/XmlErrors.h"
#include "platform/xml/XmlLibrary.h"
#include "platform/xml/XmlText.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>

namespace {
const xmlChar* Utf8(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// Decides which nodes navigation may give as children or siblings. Declarations inside a DTD, for
// example, fall to the default and are skipped.
bool IsShown(xmlNodePtr node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_DTD_NODE:
        return true;
    default:
        return false;
    }
}

// Attributes, entity references and DTDs count as leaves although libxml2 can give them children;
// a reference, for one, points to the entity's declaration, which is not part of this subtree.
bool HasShownChildren(xmlNodePtr node)
{
    return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE
        || node->type == XML_DOCUMENT_FRAG_NODE;
}

// Gives the node itself when it is shown, else the next shown sibling, or null at the end of the
// chain.
xmlNodePtr FirstShown(xmlNodePtr node)
{
    while (node && !IsShown(node))
        node = node->next;
    return node;
}

std::wstring QualifiedName(xmlNsPtr ns, const xmlChar* name)
{
    std::wstring result;
    if (ns && ns->prefix) {
        result = XmlToWide(ns->prefix);
        result += L':';
    }
    result += XmlToWide(name);
    return result;
}

std::wstring NodeContent(xmlNodePtr node)
{
    // The string is newly allocated and must be freed here; for an element it joins the text of
    // all descendants.
    xmlChar* content = xmlNodeGetContent(node);
    std::wstring text = XmlToWide(content);
    xmlFree(content);
    return text;
}

// Copies the tree reference along with the node, so the new ref keeps the document alive by
// itself. A null node gives an empty ref without a tree.
DomNodeRef Ref(const DomNodeRef& from, xmlNodePtr node)
{
    return node ? DomNodeRef{from.tree, node, nullptr} : DomNodeRef{};
}

struct XPathContextDeleter {
    void operator()(xmlXPathContextPtr context) const { xmlXPathFreeContext(context); }
};

struct XPathObjectDeleter {
    void operator()(xmlXPathObjectPtr object) const { xmlXPathFreeObject(object); }
};

// Swallows libxml2's report of a bad expression; the caller of Select learns of it from the
// HRESULT.
void DiscardXPathError(void*, xmlErrorPtr)
{}
}

namespace DomNodeOps {
DOMNodeType NodeType(const DomNodeRef& ref)
{
    if (!ref)
        return NODE_INVALID;
    // Must come before the switch: the node is the declaring element here, and its type would give
    // NODE_ELEMENT.
    if (ref.declaration)
        return NODE_ATTRIBUTE;
    switch (ref.node->type) {
    case XML_ELEMENT_NODE:
        return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE:
        return NODE_ATTRIBUTE;
    case XML_TEXT_NODE:
        return NODE_TEXT;
    case XML_CDATA_SECTION_NODE:
        return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE:
        return NODE_ENTITY_REFERENCE;
    case XML_PI_NODE:
        return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE:
        return NODE_COMMENT;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return NODE_DOCUMENT;
    case XML_DTD_NODE:
        return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE:
        return NODE_DOCUMENT_FRAGMENT;
    default:
        return NODE_INVALID;
    }
}

std::wstring NodeName(const DomNodeRef& ref)
{
    // The declaration of prefix p is named "xmlns:p"; a default declaration has a null prefix and
    // is plain "xmlns".
    if (ref.declaration)
        return ref.declaration->prefix ? L"xmlns:" + XmlToWide(ref.declaration->prefix) : L"xmlns";
    switch (NodeType(ref)) {
    case NODE_ELEMENT:
    case NODE_ATTRIBUTE:
        return QualifiedName(ref.node->ns, ref.node->name);
    case NODE_TEXT:
        return L"#text";
    case NODE_CDATA_SECTION:
        return L"#cdata-section";
    case NODE_COMMENT:
        return L"#comment";
    case NODE_DOCUMENT:
        return L"#document";
    case NODE_DOCUMENT_FRAGMENT:
        return L"#document-fragment";
    case NODE_ENTITY_REFERENCE:
    case NODE_PROCESSING_INSTRUCTION:
    case NODE_DOCUMENT_TYPE:
        return XmlToWide(ref.node->name);
    default:
        return {};
    }
}

// For "p:item" this is "item", as libxml2 keeps the prefix in the namespace and not in the name.
// Kinds with a fixed name such as "#text" have no base name and give an empty string.
std::wstring BaseName(const DomNodeRef& ref)
{
    // "xmlns:p" splits into the base name "p" here and the prefix "xmlns" in Prefix; a plain
    // "xmlns" is all base name.
    if (ref.declaration)
        return ref.declaration->prefix ? XmlToWide(ref.declaration->prefix) : L"xmlns";
    switch (NodeType(ref)) {
    case NODE_ELEMENT:
    case NODE_ATTRIBUTE:
    case NODE_ENTITY_REFERENCE:
    case NODE_PROCESSING_INSTRUCTION:
    case NODE_DOCUMENT_TYPE:
        return XmlToWide(ref.node->name);
    default:
        return {};
    }
}

std::wstring Prefix(const DomNodeRef& ref)
{
    if (ref.declaration)
        return ref.declaration->prefix ? L"xmlns" : L"";
    DOMNodeType type = NodeType(ref);
    if ((type == NODE_ELEMENT || type == NODE_ATTRIBUTE) && ref.node->ns && ref.node->ns->prefix)
        return XmlToWide(ref.node->ns->prefix);
    return {};
}

std::wstring NamespaceUri(const DomNodeRef& ref)
{
    // The namespace reserved for xmlns names themselves; the URI being declared is what Text
    // gives.
    if (ref.declaration)
        return L"http://www.w3.org/2000/xmlns/";
    DOMNodeType type = NodeType(ref);
    if ((type == NODE_ELEMENT || type == NODE_ATTRIBUTE) && ref.node->ns)
        return XmlToWide(ref.node->ns->href);
    return {};
}

std::wstring Text(const DomNodeRef& ref)
{
    if (ref.declaration)
        return XmlToWide(ref.declaration->href);
    if (!ref || NodeType(ref) == NODE_DOCUMENT_TYPE)
        return {};
    return NodeContent(ref.node);
}

DomNodeRef Parent(const DomNodeRef& ref)
{
    // In the DOM an attribute has no parent, although libxml2 links it to its element.
    if (!ref || ref.declaration || ref.node->type == XML_ATTRIBUTE_NODE)
        return {};
    return Ref(ref, ref.node->parent);
}

DomNodeRef FirstChild(const DomNodeRef& ref)
{
    if (!ref || ref.declaration || !HasShownChildren(ref.node))
        return {};
    return Ref(ref, FirstShown(ref.node->children));
}

DomNodeRef NextSibling(const DomNodeRef& ref)
{
    // A declaration has to stop here, since its node is the element and would lead on to that
    // element's sibling.
    if (!ref || ref.declaration || ref.node->type == XML_ATTRIBUTE_NODE || !IsShown(ref.node))
        return {};
    return Ref(ref, FirstShown(ref.node->next));
}

std::vector<DomNodeRef> Children(const DomNodeRef& ref)
{
    std::vector<DomNodeRef> children;
    for (DomNodeRef child = FirstChild(ref); child; child = NextSibling(child))
        children.push_back(child);
    return children;
}

std::vector<DomNodeRef> Attributes(const DomNodeRef& ref)
{
    std::vector<DomNodeRef> attributes;
    if (NodeType(ref) != NODE_ELEMENT || ref.declaration)
        return attributes;
    // nsDef holds the declarations made on this element; those inherited from an ancestor are not
    // listed.
    for (xmlNsPtr ns = ref.node->nsDef; ns; ns = ns->next)
        attributes.push_back(DomNodeRef{ref.tree, ref.node, ns});
    // libxml2 lays out xmlAttr like the start of xmlNode, up to and including ns, so type, name,
    // next and ns can be read through the cast pointer. Fields further on, such as properties and
    // nsDef, must not be.
    for (xmlAttrPtr attribute = ref.node->properties; attribute; attribute = attribute->next)
        attributes.push_back(Ref(ref, reinterpret_cast<xmlNodePtr>(attribute)));
    return attributes;
}

DomNodeRef FindAttribute(const DomNodeRef& element, std::wstring_view qualifiedName)
{
    // Whole names are compared, case and prefix included, so "p:id" is not found under another
    // prefix bound to the same URI.
    for (const DomNodeRef& attribute : Attributes(element))
        if (NodeName(attribute) == qualifiedName)
            return attribute;
    return {};
}

HRESULT Select(const DomNodeRef& context, std::wstring_view expression, std::vector<DomNodeRef>& nodes)
{
    // Cleared before any test, so a failed call leaves an empty list and not the results of an
    // earlier one.
    nodes.clear();
    if (!context)
        return E_UNEXPECTED;
    EnsureXmlLibrary();
    SilenceXmlThreadErrors();
    std::unique_ptr<xmlXPathContext, XPathContextDeleter> xpath(xmlXPathNewContext(context.tree->Document()));
    if (!xpath)
        return E_OUTOFMEMORY;
    xpath->error = DiscardXPathError;
    // Relative paths start here; for a declaration that is the declaring element.
    xpath->node = context.node;
    // Apart from the built-in xml prefix, an expression can use just the prefixes registered here.
    // Those declared in the document are not picked up, and an unknown one makes the evaluation
    // fail.
    for (const auto& [prefix, uri] : context.tree->Namespaces().prefixes)
        if (xmlXPathRegisterNs(xpath.get(), Utf8(prefix.c_str()), Utf8(uri.c_str())) != 0)
            return E_OUTOFMEMORY;
    std::string expression8 = WideToXml(expression);
    std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result(
        xmlXPathEvalExpression(Utf8(expression8.c_str()), xpath.get()));
    // A valid expression may still give a number, string or boolean, as count(item) does; that is
    // refused too.
    if (!result || result->type != XPATH_NODESET)
        return XML_E_XPATH;
    // A null set means that nothing matched, which is a success with no nodes.
    if (xmlNodeSetPtr set = result->nodesetval) {
        for (int i = 0; i < set->nodeNr; ++i) {
            xmlNodePtr node = set->nodeTab[i];
            // Results of the namespace axis are xmlNs structures, not nodes, and libxml2 frees
            // them with the result, so a ref to one would dangle.
            if (node->type != XML_NAMESPACE_DECL)
                nodes.push_back(Ref(context, node));
        }
    }
    return S_OK;
}
}
