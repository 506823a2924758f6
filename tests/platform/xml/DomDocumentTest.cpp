/*
 * Checks the DOM document through its COM interfaces: loading from text, files, bytes and streams,
 * walking and selecting nodes, the lifetime of nodes, and error reports. The tests load a small
 * document, then compare names, texts and return codes. The codes matter as much as the values:
 * S_FALSE marks a miss or a failed load, while E_INVALIDARG marks an argument or property that is
 * refused. The helpers turn calls with out parameters into returned values, and check with EXPECT
 * because ASSERT works only in functions that return void.
 */
#include "XmlTestHelpers.h"

#include "platform/com/ClassFactory.h"
#include "platform/xml/XmlClassObjects.h"
#include "platform/xml/XmlErrors.h"
#include "platform/xml/XmlWriter.h"

#include <gtest/gtest.h>

namespace {
// Expects a document that has a root. On an empty one get_documentElement returns S_FALSE, so a
// test of that case must call it directly.
ComPtr<IXMLDOMElement> Root(IXMLDOMDocument* document)
{
    ComPtr<IXMLDOMElement> root;
    EXPECT_EQ(S_OK, document->get_documentElement(&root));
    return root;
}

// Reads by index instead of with nextNode, so the list's own iteration position stays where it
// was. The selection test relies on this when it calls nextNode after Items and still gets the
// first item.
std::vector<ComPtr<IXMLDOMNode>> Items(IXMLDOMNodeList* list)
{
    std::vector<ComPtr<IXMLDOMNode>> items;
    LONG length = 0;
    EXPECT_EQ(S_OK, list->get_length(&length));
    for (LONG i = 0; i < length; ++i) {
        ComPtr<IXMLDOMNode> node;
        EXPECT_EQ(S_OK, list->get_item(i, &node));
        items.push_back(node);
    }
    return items;
}

DOMNodeType TypeOf(IXMLDOMNode* node)
{
    // Starts at NODE_INVALID so that a call which leaves the out parameter alone cannot pass for a
    // real type.
    DOMNodeType type = NODE_INVALID;
    EXPECT_EQ(S_OK, node->get_nodeType(&type));
    return type;
}

// Gives one name per direct child, in order. Text, comment and CDATA nodes show up under their
// fixed names such as #text, so a comparison also reveals whitespace nodes that were kept or
// dropped.
std::vector<std::wstring> ChildNames(IXMLDOMNode* node)
{
    ComPtr<IXMLDOMNodeList> children;
    EXPECT_EQ(S_OK, node->get_childNodes(&children));
    std::vector<std::wstring> names;
    for (auto& child : Items(children.Get()))
        names.push_back(Name(child.Get()));
    return names;
}

bool LoadPath(IXMLDOMDocument* document, const std::wstring& path)
{
    VARIANT_BOOL success = VARIANT_FALSE;
    HRESULT hr = document->load(TextVariant(path), &success);
    // A load counts only if both results agree: a failed load returns S_FALSE, which SUCCEEDED
    // would let through.
    return hr == S_OK && success == VARIANT_TRUE;
}

// For expressions that must match. A miss returns S_FALSE, which fails the expectation and hands
// the caller a null pointer.
ComPtr<IXMLDOMNode> SelectOne(IXMLDOMNode* node, const wchar_t* expression)
{
    ComPtr<IXMLDOMNode> found;
    EXPECT_EQ(S_OK, node->selectSingleNode(expression, &found));
    return found;
}

// Callers looking for a missing attribute pass S_FALSE as the expected code. The value is then
// VT_NULL and comes back as the marker <null>, which keeps it apart from an attribute that is
// present but empty.
std::wstring Attribute(IXMLDOMElement* element, const wchar_t* name, HRESULT expected = S_OK)
{
    Variant value;
    EXPECT_EQ(expected, element->getAttribute(name, &value));
    if (value.vt == VT_NULL)
        return L"<null>";
    EXPECT_EQ(VT_BSTR, value.vt);
    // The length comes from the BSTR itself, so a value with an embedded null character would not
    // be cut short.
    return std::wstring(value.bstrVal, SysStringLen(value.bstrVal));
}
}

TEST(DomDocumentTest, IndentedFileKeepsOnlyElementsAndComments)
{
    TempFile file("<?xml version=\"1.0\"?>\n<root>\n  <a>x</a>\n  <!-- note -->\n  <b> y </b>\n  "
                  "<keep xml:space=\"preserve\">\n  <c/>\n  </keep>\n</root>\n");
    ComPtr<IXMLDOMDocument2> document = NewDocument();
    ASSERT_TRUE(LoadPath(document.Get(), file.WidePath()));
    ComPtr<IXMLDOMElement> root = Root(document.Get());
    // The whitespace between the tags is gone, but the comment stays as a node of its own.
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"#comment", L"b", L"keep"}), ChildNames(root.Get()));

    // xml:space="preserve" overrides the default inside its element, so the line breaks around c
    // survive as two text nodes.
    EXPECT_EQ((std::vector<std::wstring>{L"#text", L"c", L"#text"}), ChildNames(SelectOne(root.Get(), L"keep").Get()));
    // Only text that is all whitespace is dropped. Spaces around other text are kept.
    EXPECT_EQ(L" y ", Text(SelectOne(root.Get(), L"b").Get()));

    ComPtr<IXMLDOMDocument2> preserving = NewDocument();
    // Set before the load, because it decides which nodes the parse creates.
    ASSERT_EQ(S_OK, preserving->put_preserveWhiteSpace(VARIANT_TRUE));
    ASSERT_TRUE(LoadPath(preserving.Get(), file.WidePath()));
    // Four nodes (a, the comment, b and keep) with whitespace before, between and after them: 4 +
    // 5 = 9.
    EXPECT_EQ(9u, ChildNames(Root(preserving.Get()).Get()).size());
}

TEST(DomDocumentTest, NamesOfAPrefixedElement)
{
    ComPtr<IXMLDOMDocument2> document =
        LoadText(L"<r xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title lang=\"en\">T</dc:title></r>");
    ComPtr<IXMLDOMNode> title;
    ASSERT_EQ(S_OK, Root(document.Get())->get_firstChild(&title));
    BSTR text = nullptr;
    EXPECT_EQ(L"dc:title", Name(title.Get()));
    ASSERT_EQ(S_OK, title->get_baseName(&text));
    EXPECT_EQ(L"title", TakeBstr(text));
    ASSERT_EQ(S_OK, title->get_prefix(&text));
    EXPECT_EQ(L"dc", TakeBstr(text));
    ASSERT_EQ(S_OK, title->get_namespaceURI(&text));
    EXPECT_EQ(L"http://purl.org/dc/elements/1.1/", TakeBstr(text));
    EXPECT_EQ(NODE_ELEMENT, TypeOf(title.Get()));

    // Without a schema type the typed value is simply the element's text as a string.
    Variant typed;
    ASSERT_EQ(S_OK, title->get_nodeTypedValue(&typed));
    ASSERT_EQ(VT_BSTR, typed.vt);
    EXPECT_EQ(std::wstring(L"T"), typed.bstrVal);

    ComPtr<IXMLDOMNode> parent;
    ASSERT_EQ(S_OK, title->get_parentNode(&parent));
    EXPECT_EQ(L"r", Name(parent.Get()));
    ComPtr<IXMLDOMNode> documentNode;
    // The root element's parent is the document node, not null.
    ASSERT_EQ(S_OK, parent->get_parentNode(&documentNode));
    EXPECT_EQ(NODE_DOCUMENT, TypeOf(documentNode.Get()));
    ComPtr<IXMLDOMNode> none;
    // The title is the only child, so there is no next sibling: S_FALSE and a null pointer, not an
    // error.
    EXPECT_EQ(S_FALSE, title->get_nextSibling(&none));
    EXPECT_EQ(nullptr, none.Get());
}

TEST(DomDocumentTest, AttributesAndNamespaceDeclarations)
{
    ComPtr<IXMLDOMDocument2> document =
        LoadText(L"<r xmlns=\"urn:a\" xmlns:p=\"urn:p\" name=\"n\" p:x=\"1\" amp=\"a&amp;b\"/>");
    ComPtr<IXMLDOMElement> root = Root(document.Get());
    EXPECT_EQ(L"n", Attribute(root.Get(), L"name"));
    EXPECT_EQ(L"1", Attribute(root.Get(), L"p:x"));
    EXPECT_EQ(L"a&b", Attribute(root.Get(), L"amp"));
    // Namespace declarations can be read like ordinary attributes, under the names they have in
    // the markup.
    EXPECT_EQ(L"urn:a", Attribute(root.Get(), L"xmlns"));
    EXPECT_EQ(L"urn:p", Attribute(root.Get(), L"xmlns:p"));
    EXPECT_EQ(L"<null>", Attribute(root.Get(), L"absent", S_FALSE));
    // Lookup goes by qualified name. The document has p:x, so the bare local name x finds nothing.
    EXPECT_EQ(L"<null>", Attribute(root.Get(), L"x", S_FALSE));

    ComPtr<IXMLDOMNamedNodeMap> attributes;
    ASSERT_EQ(S_OK, root->get_attributes(&attributes));
    LONG length = 0;
    ASSERT_EQ(S_OK, attributes->get_length(&length));
    std::vector<std::wstring> names;
    for (LONG i = 0; i < length; ++i) {
        ComPtr<IXMLDOMNode> attribute;
        ASSERT_EQ(S_OK, attributes->get_item(i, &attribute));
        EXPECT_EQ(NODE_ATTRIBUTE, TypeOf(attribute.Get()));
        names.push_back(Name(attribute.Get()) + L"=" + Text(attribute.Get()));
    }
    // The map holds the declarations too, and entity references in values are already resolved:
    // a&amp;b reads as a&b.
    EXPECT_EQ((std::vector<std::wstring>{L"xmlns=urn:a", L"xmlns:p=urn:p", L"name=n", L"p:x=1", L"amp=a&b"}), names);
    ComPtr<IXMLDOMNode> past;
    // Valid indexes run from 0 to length - 1, so length itself is the first one past the end. It
    // gives S_FALSE here, not a failure code.
    EXPECT_EQ(S_FALSE, attributes->get_item(length, &past));
}

TEST(DomDocumentTest, SelectionNamespacesFindItemsOfADefaultNamespace)
{
    ComPtr<IXMLDOMDocument2> document =
        LoadText(L"<ItemSearchResponse xmlns=\"urn:shop\"><Items><Item><Title>One</Title></Item>"
                 L"<Item><Title>Two</Title></Item></Items></ItemSearchResponse>");
    // In XPath an unprefixed name means no namespace. The elements are in urn:shop through the
    // default declaration, so the plain path matches nothing although the names look the same.
    ComPtr<IXMLDOMNodeList> unbound;
    EXPECT_EQ(S_FALSE, document->selectNodes(L"/ItemSearchResponse/Items/Item", &unbound));

    ASSERT_EQ(S_OK, document->setProperty(L"SelectionLanguage", TextVariant(L"XPath")));
    // The prefix a exists only for selections. It need not occur in the document, because matching
    // compares the namespace and not the prefix.
    ASSERT_EQ(S_OK, document->setProperty(L"SelectionNamespaces", TextVariant(L"xmlns:a='urn:shop'")));
    ComPtr<IXMLDOMNodeList> items;
    ASSERT_EQ(S_OK, document->selectNodes(L"/a:ItemSearchResponse/a:Items/a:Item", &items));
    std::vector<ComPtr<IXMLDOMNode>> found = Items(items.Get());
    ASSERT_EQ(2u, found.size());
    ComPtr<IXMLDOMNode> title;
    // Nodes taken from a selection see the document's selection namespaces as well, so a: also
    // resolves in a relative query.
    ASSERT_EQ(S_OK, found[1]->selectSingleNode(L"./a:Title", &title));
    EXPECT_EQ(L"Two", Text(title.Get()));

    // Items read the list by index, so iteration still begins at the first item.
    ComPtr<IXMLDOMNode> first;
    ASSERT_EQ(S_OK, items->nextNode(&first));
    EXPECT_EQ(L"One", Text(first.Get()));

    EXPECT_EQ(E_INVALIDARG, document->setProperty(L"SelectionLanguage", TextVariant(L"XSLPattern")));
    // The namespace value is not quoted, so the declaration does not parse and the property is
    // refused.
    EXPECT_EQ(E_INVALIDARG, document->setProperty(L"SelectionNamespaces", TextVariant(L"xmlns:a=urn")));
    EXPECT_EQ(E_INVALIDARG, document->setProperty(L"Unknown", TextVariant(L"x")));
}

TEST(DomDocumentTest, SelectionsOfAttributesAndMisses)
{
    ComPtr<IXMLDOMDocument2> document =
        LoadText(L"<r picture=\"http://host/p.jpg\"><vkey code=\"3\"/><vkey code=\"up\"/></r>");
    ComPtr<IXMLDOMNode> picture;
    ASSERT_EQ(S_OK, document->selectSingleNode(L"/r/@picture", &picture));
    EXPECT_EQ(NODE_ATTRIBUTE, TypeOf(picture.Get()));
    EXPECT_EQ(L"http://host/p.jpg", Text(picture.Get()));
    // An attribute belongs to its element but is not its child, so it reports no parent even
    // though the path went through r.
    ComPtr<IXMLDOMNode> noParent;
    EXPECT_EQ(S_FALSE, picture->get_parentNode(&noParent));

    ComPtr<IXMLDOMNodeList> codes;
    ASSERT_EQ(S_OK, Root(document.Get())->selectNodes(L"./vkey/@code", &codes));
    std::vector<std::wstring> values;
    for (auto& code : Items(codes.Get()))
        values.push_back(Text(code.Get()));
    EXPECT_EQ((std::vector<std::wstring>{L"3", L"up"}), values);

    // No match is S_FALSE with a null result, for a single node and for a list alike. A caller
    // that tests only SUCCEEDED would go on to use a null pointer.
    ComPtr<IXMLDOMNode> missing;
    EXPECT_EQ(S_FALSE, document->selectSingleNode(L"/r/none", &missing));
    EXPECT_EQ(nullptr, missing.Get());
    ComPtr<IXMLDOMNodeList> none;
    EXPECT_EQ(S_FALSE, document->selectNodes(L"//none", &none));
    EXPECT_EQ(nullptr, none.Get());
    // The first expression is broken syntax. The second is valid XPath but yields a number instead
    // of nodes. Both give the same code.
    EXPECT_EQ(XML_E_XPATH, document->selectNodes(L"/r[", &none));
    EXPECT_EQ(XML_E_XPATH, document->selectNodes(L"count(/r)", &none));
}

TEST(DomDocumentTest, TextOfAnElementWithChildren)
{
    ComPtr<IXMLDOMDocument2> document =
        LoadText(L"<r>a<b>b<!-- skip --></b><![CDATA[<c>]]>&lt;d&#x263A;<?pi data?></r>");
    // The text joins all descendants in document order: a, then b from the child, <c> from the
    // CDATA section, then <d and the character reference. The comment and the processing
    // instruction add nothing.
    EXPECT_EQ(L"ab<c><d\u263A", Text(Root(document.Get()).Get()));
    EXPECT_EQ(L"ab<c><d\u263A", Text(document.Get()));
    // The entity and character references merge with the d between them into one text node, while
    // the CDATA section stays separate.
    EXPECT_EQ((std::vector<std::wstring>{L"#text", L"b", L"#cdata-section", L"#text", L"pi"}),
              ChildNames(Root(document.Get()).Get()));
}

TEST(DomDocumentTest, EncodedFilesFollowTheirMarkAndDeclaration)
{
    std::string utf16 =
        "\xFF\xFE" + Utf16Bytes(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"\u00E9\">\u00E9\U0001F600</r>");
    std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9\">\xE9\xFC</r>";
    struct Case {
        std::string bytes;
        std::wstring text;
    } cases[] = {{utf16, L"\u00E9\U0001F600"}, {latin1, L"\u00E9\u00FC"}};
    for (const Case& c : cases) {
        TempFile file(c.bytes);
        ComPtr<IXMLDOMDocument2> document = NewDocument();
        ASSERT_TRUE(LoadPath(document.Get(), file.WidePath()));
        EXPECT_EQ(c.text, Text(Root(document.Get()).Get()));
        EXPECT_EQ(L"\u00E9", Attribute(Root(document.Get()).Get(), L"a"));

        // The same bytes must give the same text from a file, from a byte array and from a stream.
        ComPtr<IXMLDOMDocument2> fromBytes = NewDocument();
        VARIANT_BOOL success = VARIANT_FALSE;
        ASSERT_EQ(S_OK, fromBytes->load(BytesVariant(c.bytes), &success));
        EXPECT_EQ(c.text, Text(Root(fromBytes.Get()).Get()));

        // Chunks of one byte split the mark and each UTF-16 unit over several reads.
        ComPtr<ChunkedStream> stream = MakeComObject<ChunkedStream>(c.bytes, 1);
        ComPtr<IXMLDOMDocument2> fromStream = NewDocument();
        ASSERT_EQ(S_OK, fromStream->load(ObjectVariant(static_cast<IStream*>(stream.Get())), &success));
        EXPECT_EQ(c.text, Text(Root(fromStream.Get()).Get()));
    }
}

TEST(DomDocumentTest, TextIsParsedAsUnicodeWhateverItsDeclaration)
{
    ComPtr<IXMLDOMDocument2> document = LoadText(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\u00E9\u4E2D</r>");
    EXPECT_EQ(L"\u00E9\u4E2D", Text(Root(document.Get()).Get()));
    document = LoadText(L"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\u4E2D</r>");
    EXPECT_EQ(L"\u4E2D", Text(Root(document.Get()).Get()));
}

TEST(DomDocumentTest, NodesOutliveTheirDocument)
{
    ComPtr<IXMLDOMNode> item;
    ComPtr<IXMLDOMElement> root;
    {
        ComPtr<IXMLDOMDocument2> document = LoadText(L"<r><item id=\"1\">first</item><item>second</item></r>");
        root = Root(document.Get());
        ASSERT_EQ(S_OK, document->selectSingleNode(L"/r/item", &item));
        VARIANT_BOOL success = VARIANT_FALSE;
        // Loading again replaces the document's tree while item and root still point into the old
        // one. The end of the block then drops the document itself, so the nodes have to keep
        // their tree alive through both.
        ASSERT_EQ(S_OK, document->loadXML(L"<other/>", &success));
        EXPECT_EQ(L"other", Name(Root(document.Get()).Get()));
    }
    EXPECT_EQ(L"first", Text(item.Get()));
    ComPtr<IXMLDOMElement> element;
    ASSERT_EQ(S_OK, item.As(&element));
    EXPECT_EQ(L"1", Attribute(element.Get(), L"id"));
    // The old tree is still whole: children and siblings can be reached, not just the nodes that
    // were held.
    EXPECT_EQ((std::vector<std::wstring>{L"item", L"item"}), ChildNames(root.Get()));
    ComPtr<IXMLDOMNode> second;
    ASSERT_EQ(S_OK, item->get_nextSibling(&second));
    EXPECT_EQ(L"second", Text(second.Get()));
}

TEST(DomDocumentTest, AFailedLoadReportsWhyAndLeavesTheDocumentEmpty)
{
    ComPtr<IXMLDOMDocument2> document = LoadText(L"<r/>");
    // Starts as true, so the check below proves that the failed load wrote false. The document
    // also held <r/> before, which makes the empty root at the end a result of the failure.
    VARIANT_BOOL success = VARIANT_TRUE;
    EXPECT_EQ(S_FALSE, document->loadXML(L"<r>\n<a></b></r>", &success));
    EXPECT_EQ(VARIANT_FALSE, success);
    ComPtr<IXMLDOMParseError> error;
    ASSERT_EQ(S_OK, document->get_parseError(&error));
    LONG code = 0;
    LONG line = 0;
    LONG column = 0;
    BSTR reason = nullptr;
    EXPECT_EQ(S_OK, error->get_errorCode(&code));
    EXPECT_EQ(XML_E_MALFORMED, code);
    EXPECT_EQ(S_OK, error->get_line(&line));
    // Lines count from 1: the first line is <r>, and the end tag that does not match is on the
    // second.
    EXPECT_EQ(2, line);
    EXPECT_EQ(S_OK, error->get_linepos(&column));
    EXPECT_GT(column, 0);
    EXPECT_EQ(S_OK, error->get_reason(&reason));
    EXPECT_FALSE(TakeBstr(reason).empty());
    ComPtr<IXMLDOMElement> root;
    EXPECT_EQ(S_FALSE, document->get_documentElement(&root));

    EXPECT_EQ(S_FALSE, document->load(TextVariant(L"/nonexistent/lumaro/file.xml"), &success));
    EXPECT_EQ(S_FALSE, document->load(TextVariant(L"http://127.0.0.1:9/file.xml"), &success));
    // This reads the error of the http load just above, since each load replaces the one before. A
    // source that cannot be read has its own code, apart from malformed markup.
    ASSERT_EQ(S_OK, document->get_parseError(&error));
    EXPECT_EQ(S_OK, error->get_errorCode(&code));
    EXPECT_EQ(XML_E_RESOURCE, code);
    // A number is not a kind of source, so the call itself fails instead of returning S_FALSE.
    EXPECT_EQ(E_INVALIDARG, document->load(Variant(LONG{4}), &success));

    // A good load clears the earlier error, so the code goes back to 0.
    ASSERT_EQ(S_OK, document->loadXML(L"<r/>", &success));
    ASSERT_EQ(S_OK, document->get_parseError(&error));
    EXPECT_EQ(S_OK, error->get_errorCode(&code));
    EXPECT_EQ(0, code);
}

TEST(DomDocumentTest, TheClassObjectCreatesDocuments)
{
    ASSERT_EQ(S_OK, RegisterXmlClassObjects());
    // Registering a second time must succeed too, so callers need not track whether it was done.
    ASSERT_EQ(S_OK, RegisterXmlClassObjects());
    ComPtr<IXMLDOMDocument> document;
    ASSERT_EQ(S_OK,
              CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IXMLDOMDocument::Iid,
                               reinterpret_cast<void**>(document.GetAddressOf())));
    ComPtr<IXMLDOMDocument2> document2;
    EXPECT_EQ(S_OK, document.As(&document2));
    ComPtr<ISAXXMLReader> reader;
    EXPECT_EQ(S_OK,
              CoCreateInstance(CLSID_SAXXMLReader, nullptr, CLSCTX_INPROC_SERVER, ISAXXMLReader::Iid,
                               reinterpret_cast<void**>(reader.GetAddressOf())));
    ComPtr<ISAXContentHandler> writer;
    EXPECT_EQ(S_OK,
              CoCreateInstance(CLSID_MXXMLWriter, nullptr, CLSCTX_INPROC_SERVER, ISAXContentHandler::Iid,
                               reinterpret_cast<void**>(writer.GetAddressOf())));
}
