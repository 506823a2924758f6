/*
 * Turns a document parsed by MSXML into plain XmlElement values, so that the tests can look at it
 * without COM calls. ParseXml loads the bytes and hands the document element to Convert, which
 * copies names, attributes and text and calls itself for child elements. The resulting tree owns
 * copies of its strings and does not depend on the document.
 */
#include "XmlTreeHelpers.h"

#include "platform/text/Utf.h"
#include "platform/xml/XmlDom.h"
#include "platform/xml/XmlTestHelpers.h"

namespace description_test {

namespace {

// Works for any getter of this shape, such as names and text. The result code is not looked at, so
// text starts as null for the case where the getter sets nothing.
template <class Getter>
std::string Read(IXMLDOMNode* node, Getter getter)
{
    BSTR text = nullptr;
    (node->*getter)(&text);
    return WideToUtf8(TakeBstr(text));
}

// Copies the list into a vector for range loops; a null list or a failed length gives an empty
// one.
std::vector<ComPtr<IXMLDOMNode>> Items(IXMLDOMNodeList* list)
{
    std::vector<ComPtr<IXMLDOMNode>> items;
    LONG length = 0;
    if (list == nullptr || FAILED(list->get_length(&length)))
        return items;
    for (LONG i = 0; i < length; ++i) {
        ComPtr<IXMLDOMNode> node;
        if (list->get_item(i, &node) == S_OK)
            items.push_back(node);
    }
    return items;
}

XmlElement Convert(IXMLDOMNode* node)
{
    XmlElement element;
    // The base name leaves out the prefix, so "dlna:X_DLNADOC" becomes "X_DLNADOC". Attributes
    // below are keyed by node name, which keeps it.
    element.name = Read(node, &IXMLDOMNode::get_baseName);
    element.namespaceUri = Read(node, &IXMLDOMNode::get_namespaceURI);
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    if (node->get_attributes(&attributes) == S_OK) {
        LONG length = 0;
        attributes->get_length(&length);
        for (LONG i = 0; i < length; ++i) {
            ComPtr<IXMLDOMNode> attribute;
            if (attributes->get_item(i, &attribute) == S_OK)
                element.attributes[Read(attribute.Get(), &IXMLDOMNode::get_nodeName)] =
                    Read(attribute.Get(), &IXMLDOMNode::get_text);
        }
    }
    ComPtr<IXMLDOMNodeList> children;
    node->get_childNodes(&children);
    for (const ComPtr<IXMLDOMNode>& child : Items(children.Get())) {
        DOMNodeType type = NODE_INVALID;
        child->get_nodeType(&type);
        if (type == NODE_ELEMENT) {
            element.children.push_back(Convert(child.Get()));
        } else if (type == NODE_TEXT || type == NODE_CDATA_SECTION) {
            // Takes direct text and CDATA alone: "<a>x<b>y</b>z</a>" gives "xz" for a, and "y"
            // stays with b.
            element.text += Read(child.Get(), &IXMLDOMNode::get_text);
        }
    }
    return element;
}

}

const XmlElement& XmlElement::Child(const std::string& childName) const
{
    static const XmlElement none;
    for (const XmlElement& child : children) {
        if (child.name == childName)
            return child;
    }
    return none;
}

std::vector<std::string> XmlElement::ChildNames() const
{
    std::vector<std::string> names;
    for (const XmlElement& child : children)
        names.push_back(child.name);
    return names;
}

bool ParseXml(const std::string& bytes, XmlElement* root)
{
    ComPtr<IXMLDOMDocument2> document;
    if (FAILED(CreateDomDocument(&document)))
        return false;
    VARIANT_BOOL success = VARIANT_FALSE;
    // Malformed input makes load return S_FALSE, which FAILED would not catch, so S_OK is
    // demanded. root is left untouched on this path.
    if (document->load(BytesVariant(bytes), &success) != S_OK || success != VARIANT_TRUE)
        return false;
    ComPtr<IXMLDOMElement> element;
    if (document->get_documentElement(&element) != S_OK)
        return false;
    *root = Convert(element.Get());
    return true;
}

}
