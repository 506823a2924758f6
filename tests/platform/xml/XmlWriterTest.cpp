/*
 * Drives the XML writer through its SAX handler interface and compares the exact bytes that reach
 * a collecting stream. A small wrapper configures the writer, connects the stream and turns names
 * and text into handler calls. The tests cover the settings for two document kinds, escaping,
 * namespace declarations, byte order marks, indentation, buffering with stream errors, and a round
 * trip from the reader. Much of the output is buffered, so a test ends the document or flushes
 * before it compares.
 */
#include "XmlTestHelpers.h"

#include "platform/text/Utf.h"
#include "platform/xml/SaxAttributes.h"
#include "platform/xml/XmlWriter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {
using Attributes = std::initializer_list<std::pair<std::wstring_view, std::wstring_view>>;

// The defaults give a plain UTF-8 document with a declaration. Tests name just the fields they
// change, and designated initializers require them in this order.
struct WriterSettings {
    const wchar_t* encoding = L"UTF-8";
    bool byteOrderMark = false;
    bool standalone = false;
    bool omitDeclaration = false;
    bool indent = false;
};

// Owns a configured writer together with the stream it fills. Setup uses EXPECT because gtest's
// ASSERT macros return from the function and so cannot be used in a constructor.
class Writer {
public:
    explicit Writer(const WriterSettings& settings)
    {
        EXPECT_EQ(S_OK, CreateMxXmlWriter(&writer));
        output = MakeComObject<CollectingStream>();
        EXPECT_EQ(S_OK, writer->put_disableOutputEscaping(VARIANT_FALSE));
        EXPECT_EQ(S_OK, writer->put_omitXMLDeclaration(settings.omitDeclaration ? VARIANT_TRUE : VARIANT_FALSE));
        EXPECT_EQ(S_OK, writer->put_version(L"1.0"));
        EXPECT_EQ(S_OK, writer->put_byteOrderMark(settings.byteOrderMark ? VARIANT_TRUE : VARIANT_FALSE));
        EXPECT_EQ(S_OK, writer->put_indent(settings.indent ? VARIANT_TRUE : VARIANT_FALSE));
        EXPECT_EQ(S_OK, writer->put_standalone(settings.standalone ? VARIANT_TRUE : VARIANT_FALSE));
        EXPECT_EQ(S_OK, writer->put_encoding(settings.encoding));
        EXPECT_EQ(S_OK, writer->put_output(ObjectVariant(output.Get())));
        EXPECT_EQ(S_OK, writer.As(&handler));
    }

    HRESULT Start(const std::wstring& name, Attributes attributes = {})
    {
        ComPtr<SaxAttributes> list = MakeComObject<SaxAttributes>();
        list->Assign(attributes);
        // For "dc:title" this gives "title". Without a colon find returns npos, adding 1 wraps to
        // 0, and the whole name is kept.
        std::wstring local = name.substr(name.find(L':') + 1);
        // The same made-up namespace, 7 characters long, goes with each name. It appears in none
        // of the expected outputs, which shows that the writer works from the qualified name.
        return handler->startElement(L"urn:any", 7, local.c_str(), static_cast<int>(local.size()), name.c_str(),
                                     static_cast<int>(name.size()), list.Get());
    }

    HRESULT End(const std::wstring& name)
    {
        std::wstring local = name.substr(name.find(L':') + 1);
        return handler->endElement(L"urn:any", 7, local.c_str(), static_cast<int>(local.size()), name.c_str(),
                                   static_cast<int>(name.size()));
    }

    HRESULT Text(std::wstring_view text) { return handler->characters(text.data(), static_cast<int>(text.size())); }

    // start, text, end
    void Element(const std::wstring& name, std::wstring_view text, Attributes attributes = {})
    {
        EXPECT_EQ(S_OK, Start(name, attributes));
        EXPECT_EQ(S_OK, Text(text));
        EXPECT_EQ(S_OK, End(name));
    }

    // The writer and handler pointers are two interfaces of one object: settings and flush go
    // through the first, content through the second.
    ComPtr<IMXWriter> writer;
    ComPtr<ISAXContentHandler> handler;
    ComPtr<CollectingStream> output;
};
}

TEST(XmlWriterTest, DidlLiteDocumentSettings)
{
    // Standalone is on while the declaration is omitted, so the setting must leave no trace. The
    // output has to start directly with the root element, without a byte order mark.
    Writer w({.encoding = L"UTF-16", .byteOrderMark = false, .standalone = true, .omitDeclaration = true});
    ASSERT_EQ(S_OK, w.handler->startDocument());
    ASSERT_EQ(S_OK,
              w.Start(L"DIDL-Lite",
                      {{L"xmlns:upnp", L"urn:schemas-upnp-org:metadata-1-0/upnp/"},
                       {L"xmlns:dc", L"http://purl.org/dc/elements/1.1/"},
                       {L"xmlns:didl-lite", L"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/"}}));
    ASSERT_EQ(S_OK, w.Start(L"item", {{L"id", L"12"}, {L"parentID", L"3"}, {L"restricted", L"0"}}));
    // The guitar sign lies outside the basic plane, so in UTF-16 it takes a surrogate pair, four
    // bytes in all.
    w.Element(L"dc:title", L"Rock & Roll <Live> \U0001F3B8");
    w.Element(L"upnp:class", L"object.item.audioItem.musicTrack");
    w.Element(L"res", L"http://host/a?x=1&y=2", {{L"protocolInfo", L"http-get:*:audio/mpeg:*"}});
    ASSERT_EQ(S_OK, w.End(L"item"));
    ASSERT_EQ(S_OK, w.End(L"DIDL-Lite"));
    ASSERT_EQ(S_OK, w.handler->endDocument());
    EXPECT_EQ(Utf16Bytes(L"<DIDL-Lite xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
                         L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                         L"xmlns:didl-lite=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\">"
                         L"<item id=\"12\" parentID=\"3\" restricted=\"0\">"
                         L"<dc:title>Rock &amp; Roll &lt;Live&gt; \U0001F3B8</dc:title>"
                         L"<upnp:class>object.item.audioItem.musicTrack</upnp:class>"
                         L"<res protocolInfo=\"http-get:*:audio/mpeg:*\">http://host/a?x=1&amp;y=2</res>"
                         L"</item></DIDL-Lite>"),
              w.output->bytes);
}

TEST(XmlWriterTest, SoapEnvelopeSettings)
{
    Writer w({.encoding = L"UTF-8", .byteOrderMark = false, .standalone = true, .omitDeclaration = false});
    ASSERT_EQ(S_OK, w.handler->startDocument());
    ASSERT_EQ(S_OK,
              w.Start(L"s:Envelope",
                      {{L"s:encodingStyle", L"http://schemas.xmlsoap.org/soap/encoding/"},
                       {L"xmlns:s", L"http://schemas.xmlsoap.org/soap/envelope/"}}));
    ASSERT_EQ(S_OK, w.Start(L"s:Body"));
    ASSERT_EQ(S_OK, w.Start(L"u:Browse", {{L"xmlns:u", L"urn:schemas-upnp-org:service:ContentDirectory:1"}}));
    w.Element(L"ObjectID", L"0");
    w.Element(L"Filter", L"*");
    // Element still sends a characters call of length zero. That must not count as content: the
    // result is <SortCriteria/>, not a start and end tag.
    w.Element(L"SortCriteria", L"");
    ASSERT_EQ(S_OK, w.End(L"u:Browse"));
    ASSERT_EQ(S_OK, w.End(L"s:Body"));
    ASSERT_EQ(S_OK, w.End(L"s:Envelope"));
    ASSERT_EQ(S_OK, w.handler->endDocument());
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
              "<s:Envelope s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
              "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
              "<u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">"
              "<ObjectID>0</ObjectID><Filter>*</Filter><SortCriteria/></u:Browse></s:Body></s:Envelope>",
              w.output->bytes);
}

TEST(XmlWriterTest, EscapingAndCharactersXmlCannotCarry)
{
    // Each input is written both as text and as an attribute value, since quotes are escaped in
    // attributes alone. EF BF BD is U+FFFD in UTF-8, which replaces control characters, U+FFFE,
    // U+FFFF and a lone surrogate, while the pair D83D DE00 is joined into one character. Some
    // literals are split because a hex escape would otherwise swallow a following letter such as
    // b.
    struct Case {
        std::wstring input;
        std::string text;
        std::string attribute;
    } cases[] = {
        {L"a&b", "a&amp;b", "a&amp;b"},
        {L"<x>", "&lt;x&gt;", "&lt;x&gt;"},
        {L"\"q\" 'a'", "\"q\" 'a'", "&quot;q&quot; 'a'"},
        {L"tab\tline\nreturn\r", "tab\tline\nreturn\r", "tab\tline\nreturn\r"},
        {L"\x01", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {L"a\x1F"
         L"b\uFFFEc\uFFFF",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c\xEF\xBF\xBD",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c\xEF\xBF\xBD"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x", "\xEF\xBF\xBDx", "\xEF\xBF\xBDx"},
        {std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}, "\xF0\x9F\x98\x80",
         "\xF0\x9F\x98\x80"},
        {L"\U0001F600\u00E9", "\xF0\x9F\x98\x80\xC3\xA9", "\xF0\x9F\x98\x80\xC3\xA9"},
    };
    for (const Case& c : cases) {
        const std::string expected = "<e a=\"" + c.attribute + "\">" + c.text + "</e>";
        // No startDocument is sent here, so the writer also has to accept an element as its first
        // event.
        Writer w({.omitDeclaration = true});
        w.Element(L"e", c.input, {{L"a", c.input}});
        ASSERT_EQ(S_OK, w.handler->endDocument());
        EXPECT_EQ(expected, w.output->bytes);

        // The same expectation is converted to UTF-16, so escaping and replacement must not depend
        // on the encoding.
        Writer utf16({.encoding = L"UTF-16", .omitDeclaration = true});
        utf16.Element(L"e", c.input, {{L"a", c.input}});
        ASSERT_EQ(S_OK, utf16.handler->endDocument());
        EXPECT_EQ(Utf16Bytes(Utf8ToWide(expected)), utf16.output->bytes);
    }
}

TEST(XmlWriterTest, DeclarationsAreOrdinaryAttributes)
{
    Writer w({.omitDeclaration = true});
    // The mapping call writes nothing itself. The declaration appears once, from the xmlns:p
    // attribute below; had both produced output, it would be there twice.
    ASSERT_EQ(S_OK, w.handler->startPrefixMapping(L"p", 1, L"urn:p", 5));
    ASSERT_EQ(S_OK, w.Start(L"p:r", {{L"xmlns:p", L"urn:p"}, {L"xmlns", L"urn:default"}}));
    // The prefix q is never declared, and the writer is expected to pass the name through
    // unchecked.
    ASSERT_EQ(S_OK, w.Start(L"q:child"));
    ASSERT_EQ(S_OK, w.End(L"q:child"));
    ASSERT_EQ(S_OK, w.End(L"p:r"));
    ASSERT_EQ(S_OK, w.handler->endPrefixMapping(L"p", 1));
    ASSERT_EQ(S_OK, w.handler->processingInstruction(L"pi", 2, L"some data", 9));
    ASSERT_EQ(S_OK, w.handler->endDocument());
    EXPECT_EQ("<p:r xmlns:p=\"urn:p\" xmlns=\"urn:default\"><q:child/></p:r><?pi some data?>", w.output->bytes);
}

TEST(XmlWriterTest, ByteOrderMarksDeclarationsAndIndentation)
{
    // The encoding is given in lower case, yet the declaration has to show it as UTF-8. The mark
    // comes before the declaration.
    Writer utf8({.encoding = L"utf-8", .byteOrderMark = true});
    utf8.handler->startDocument();
    utf8.Element(L"r", L"");
    utf8.handler->endDocument();
    EXPECT_EQ("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", utf8.output->bytes);

    Writer utf16({.encoding = L"UTF-16", .byteOrderMark = true});
    utf16.handler->startDocument();
    utf16.Element(L"r", L"x");
    utf16.handler->endDocument();
    EXPECT_EQ("\xFF\xFE" + Utf16Bytes(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>x</r>"), utf16.output->bytes);

    // Each nested element starts on a new line with one tab per level, so b at depth two gets two.
    // An end tag gets its own line just when the element had child elements: b stays on one line,
    // and nothing follows the last tag.
    Writer indented({.omitDeclaration = true, .indent = true});
    indented.Start(L"r");
    indented.Start(L"a");
    indented.Element(L"b", L"text");
    indented.Element(L"c", L"");
    indented.End(L"a");
    indented.Element(L"d", L"x");
    indented.End(L"r");
    indented.handler->endDocument();
    EXPECT_EQ("<r>\r\n\t<a>\r\n\t\t<b>text</b>\r\n\t\t<c/>\r\n\t</a>\r\n\t<d>x</d>\r\n</r>", indented.output->bytes);

    ComPtr<IMXWriter> writer;
    ASSERT_EQ(S_OK, CreateMxXmlWriter(&writer));
    EXPECT_EQ(E_INVALIDARG, writer->put_encoding(L"ISO-8859-1"));
    ComPtr<ISAXContentHandler> handler;
    ASSERT_EQ(S_OK, writer.As(&handler));
    // This writer has refused its encoding and was never given an output, and starting a document
    // on it is expected to report an error.
    EXPECT_EQ(E_UNEXPECTED, handler->startDocument());
}

TEST(XmlWriterTest, OutputReachesTheStreamOnFlushAndEndDocument)
{
    Writer w({.omitDeclaration = true});
    w.Element(L"a", L"1");
    // Nothing has reached the stream yet, because the writer holds its output back until a flush.
    EXPECT_EQ("", w.output->bytes);
    ASSERT_EQ(S_OK, w.writer->flush());
    EXPECT_EQ("<a>1</a>", w.output->bytes);
    for (int i = 0; i < 10000; ++i)
        w.Element(L"b", L"0123456789");
    // No flush was called inside the loop, so a writer with much pending output has to pass some
    // of it on by itself.
    EXPECT_GT(w.output->bytes.size(), 64u * 1024);
    ASSERT_EQ(S_OK, w.handler->endDocument());
    // <a>1</a> is 8 bytes and each <b>0123456789</b> is 3 + 10 + 4 = 17, which makes 170008 bytes
    // in total.
    EXPECT_EQ(8u + 10000u * 17u, w.output->bytes.size());

    // From here the stream refuses writes. Starting c gives flush something to send, and the
    // stream's own code has to come back from it and from the calls that follow, so a failure is
    // not lost.
    w.output->failWith = MakeHResult(0x80030070);
    w.Start(L"c");
    EXPECT_EQ(MakeHResult(0x80030070), w.writer->flush());
    EXPECT_EQ(MakeHResult(0x80030070), w.End(L"c"));
    EXPECT_EQ(MakeHResult(0x80030070), w.handler->endDocument());
}

TEST(XmlWriterTest, ADocumentFedFromTheReaderComesOutEqual)
{
    // Byte equality is possible because the source already uses the writer's own forms: &gt; in
    // text, &quot; in attributes, a short tag for empty elements and no standalone entry. The two-
    // and four-byte characters check that decoding and encoding agree.
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><library kind=\"music\"><?sort by-title?>"
        "<album id=\"1\" title=\"Tom &amp; Jerry &quot;live&quot;\"><track n=\"1\">Intro &lt;1&gt;</track>"
        "<track n=\"2\"/><note>caf\xC3\xA9 \xF0\x9F\x8E\xB5</note></album><empty/></library>";
    Writer w({.encoding = L"UTF-8"});
    ComPtr<ISAXXMLReader> reader = NewReader(w.handler.Get());
    // Passing a byte array makes the reader decode the UTF-8 itself instead of receiving text that
    // is already wide.
    ASSERT_EQ(S_OK, reader->parse(BytesVariant(document)));
    EXPECT_EQ(document, w.output->bytes);
}
