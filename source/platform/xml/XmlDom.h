#pragma once
// The DOM: a document loaded from a path, a stream, bytes or text, read through nodes,
// node lists and XPath 1.0 selections. Parsing is always safe: no DTD, external entity
// or XInclude is loaded, no network is reached, input above the size cap is refused
// and entity expansion is bounded by the same cap.
//
// Input strings are NUL-terminated wide strings (a BSTR or a literal); a null string is
// empty. Nodes hold their document's tree, so a node stays usable after the document
// object is released or loads another document.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

enum DOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;

// Getters that find no node (parent, first child, next sibling, a selection without a
// match) answer S_FALSE and null.
struct IXMLDOMNode : IUnknown {
    static constexpr GUID Iid = MakeGuid("FA009F3C-0EFF-4BB7-8311-E7C45BCE44A5");

    // The qualified name as written; "#text", "#comment", "#cdata-section",
    // "#document" for the nodes that have no name; a processing instruction's target.
    virtual HRESULT get_nodeName(BSTR* name) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    // An attribute has no parent.
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
    virtual HRESULT get_childNodes(IXMLDOMNodeList** children) = 0;
    virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) = 0;
    // An element's attributes, its namespace declarations ("xmlns", "xmlns:p") first;
    // S_FALSE and null for other nodes.
    virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) = 0;
    // Elements and documents: the text of every descendant text and CDATA node in
    // document order; attributes: the value; other nodes: their content.
    virtual HRESULT get_text(BSTR* text) = 0;
    // The text as VT_BSTR (no data types are known here).
    virtual HRESULT get_nodeTypedValue(VARIANT* value) = 0;
    virtual HRESULT get_namespaceURI(BSTR* uri) = 0;
    virtual HRESULT get_prefix(BSTR* prefix) = 0;
    // The local name: the qualified name without its prefix.
    virtual HRESULT get_baseName(BSTR* name) = 0;
    // XPath 1.0 with this node as the context node and the prefixes of the document's
    // "SelectionNamespaces". Both answer S_FALSE and null when nothing matches, and
    // XML_E_XPATH for an expression that does not give nodes.
    virtual HRESULT selectNodes(const OLECHAR* expression, IXMLDOMNodeList** nodes) = 0;
    virtual HRESULT selectSingleNode(const OLECHAR* expression, IXMLDOMNode** node) = 0;
};

// A fixed list of nodes. item and nextNode answer S_FALSE and null past the end.
struct IXMLDOMNodeList : IUnknown {
    static constexpr GUID Iid = MakeGuid("50EDBA8D-FE9E-49B3-88E4-BD5C3B6BB6AB");

    virtual HRESULT get_item(LONG index, IXMLDOMNode** node) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** node) = 0;
    virtual HRESULT reset() = 0;
};

// An element's attribute nodes, read like a node list.
struct IXMLDOMNamedNodeMap : IUnknown {
    static constexpr GUID Iid = MakeGuid("A3FBFE31-25DB-4CE4-89BF-95321C1F663F");

    virtual HRESULT get_item(LONG index, IXMLDOMNode** node) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** node) = 0;
    virtual HRESULT reset() = 0;
};

struct IXMLDOMElement : IXMLDOMNode {
    static constexpr GUID Iid = MakeGuid("D612D37A-BB02-4123-B8E3-E54D62955446");
    using Base = IXMLDOMNode;

    // S_OK and the value as VT_BSTR; S_FALSE and VT_NULL when the element has no such
    // attribute. "xmlns" and "xmlns:p" answer from the element's namespace declarations.
    virtual HRESULT getAttribute(const OLECHAR* name, VARIANT* value) = 0;
};

// Why the last load failed; errorCode 0 and an empty reason after a good load.
struct IXMLDOMParseError : IUnknown {
    static constexpr GUID Iid = MakeGuid("181219B0-3353-4E45-BD2A-D06300FB61B7");

    virtual HRESULT get_errorCode(LONG* code) = 0;
    virtual HRESULT get_reason(BSTR* reason) = 0;
    virtual HRESULT get_line(LONG* line) = 0;
    virtual HRESULT get_linepos(LONG* column) = 0;
};

struct IXMLDOMDocument : IXMLDOMNode {
    static constexpr GUID Iid = MakeGuid("2933BF81-7B36-11D2-B20E-00C04F983E60");
    using Base = IXMLDOMNode;

    virtual HRESULT get_documentElement(IXMLDOMElement** element) = 0;
    virtual HRESULT get_parseError(IXMLDOMParseError** error) = 0;
    // source: VT_BSTR with a file path, VT_UNKNOWN or VT_DISPATCH with an IStream (or
    // ISequentialStream), or VT_ARRAY|VT_UI1 bytes. S_OK and VARIANT_TRUE when the
    // document loaded; S_FALSE and VARIANT_FALSE when it did not (parseError says why,
    // and the document is then empty); E_INVALIDARG for another kind of source. Bytes,
    // streams and files follow their byte-order mark and encoding declaration.
    virtual HRESULT load(VARIANT source, VARIANT_BOOL* success) = 0;
    // Parses the text as Unicode, whatever its declaration says; results as load.
    virtual HRESULT loadXML(const OLECHAR* text, VARIANT_BOOL* success) = 0;
    // Loading is always synchronous; the setting is accepted.
    virtual HRESULT put_async(VARIANT_BOOL async) = 0;
    // Off by default: text nodes of only blanks, tabs, carriage returns and line feeds
    // are dropped at load, except where xml:space="preserve" is in scope.
    virtual HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) = 0;
    virtual HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) = 0;
};

struct IXMLDOMDocument2 : IXMLDOMDocument {
    static constexpr GUID Iid = MakeGuid("C951004B-4D92-4D45-A3AB-D3C942D93C81");
    using Base = IXMLDOMDocument;

    // "SelectionLanguage": "XPath" only. "SelectionNamespaces": declarations in the form
    // "xmlns:a='uri' xmlns:b=\"uri\"" (E_INVALIDARG when malformed). "MaxXMLSize": the
    // size cap in KB (at least 1). E_INVALIDARG for another name or value.
    virtual HRESULT setProperty(const OLECHAR* name, VARIANT value) = 0;
};

inline constexpr CLSID CLSID_DOMDocument = MakeGuid("F6D90F11-9C73-11D3-B32E-00C04F990BB4");

// A new, empty document.
HRESULT CreateDomDocument(IXMLDOMDocument2** document);
