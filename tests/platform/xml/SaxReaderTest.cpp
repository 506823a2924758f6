/*
 * Checks the SAX reader by recording what its handlers receive and comparing the list of events,
 * including their order. The same markup arrives as strings, bytes, files and streams, some of
 * them slow or cut into single bytes, and must give the same events. Other tests cover how
 * failures travel: a handler's code stops the parse and becomes its result, while errors in the
 * document go to the error handler first, which can replace the code.
 */
#include "XmlTestHelpers.h"

#include "platform/xml/SaxContentHandler.h"
#include "platform/xml/XmlErrors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {
// The line break after the XML declaration lies outside the root and must produce no event.
const wchar_t* const NamespacedDocument =
    L"<?xml version=\"1.0\"?>\n"
    L"<?style sheet?>"
    L"<DIDL-Lite xmlns=\"urn:didl\" xmlns:dc=\"urn:dc\">"
    L"<item id=\"1\" dc:lang=\"en\"><dc:title>A &amp; B</dc:title><res xml:lang=\"x\"/></item>"
    L"</DIDL-Lite>";

// Prefix events enclose the element that declares them: they come before its start, and end after
// its end in reverse order. The default namespace has an empty prefix. Declarations do not appear
// among the attributes of DIDL-Lite.
const std::vector<std::wstring> NamespacedEvents = {
    L"locator",
    L"startDocument",
    L"pi style sheet",
    L"prefix =urn:didl",
    L"prefix dc=urn:dc",
    L"start {urn:didl}DIDL-Lite DIDL-Lite",
    L"start {urn:didl}item item id=1 dc:lang=en",
    L"start {urn:dc}title dc:title",
    L"chars A & B",
    L"end {urn:dc}title dc:title",
    L"start {urn:didl}res res xml:lang=x",
    L"end {urn:didl}res res",
    L"end {urn:didl}item item",
    L"end {urn:didl}DIDL-Lite DIDL-Lite",
    L"endPrefix dc",
    L"endPrefix ",
    L"endDocument",
};

// Reads the attributes through each kind of lookup inside startElement and copies them into
// strings, since a SAX attribute list is valid only during that call.
class AttributeProbe final : public SaxContentHandler {
public:
    std::vector<std::wstring> seen;

    HRESULT startElement(const wchar_t*, int, const wchar_t*, int, const wchar_t*, int,
                         ISAXAttributes* attributes) override
    {
        int count = 0;
        attributes->getLength(&count);
        for (int i = 0; i < count; ++i) {
            const wchar_t* uri;
            const wchar_t* local;
            const wchar_t* qName;
            const wchar_t* value;
            int uriLength, localLength, qNameLength, valueLength;
            attributes->getURI(i, &uri, &uriLength);
            attributes->getLocalName(i, &local, &localLength);
            attributes->getQName(i, &qName, &qNameLength);
            attributes->getValue(i, &value, &valueLength);
            // Built from pointer and length, because SAX strings need not end with a null
            // character.
            seen.push_back(std::wstring(uri, uriLength) + L"|" + std::wstring(local, localLength) + L"|"
                           + std::wstring(qName, qNameLength) + L"|" + std::wstring(value, valueLength));
        }
        const wchar_t* value;
        int valueLength;
        int index = -1;
        if (SUCCEEDED(attributes->getValueFromQName(L"p:b", 3, &value, &valueLength))
            && SUCCEEDED(attributes->getIndexFromQName(L"p:b", 3, &index)))
            seen.push_back(L"p:b@" + std::to_wstring(index) + L"=" + std::wstring(value, valueLength));
        // The name b is only the local part of p:b, so a lookup by qualified name must refuse it.
        seen.push_back(attributes->getIndexFromQName(L"b", 1, &index) == E_INVALIDARG ? L"no b" : L"b");
        const wchar_t* none;
        int noneLength;
        // The index equal to the count is the first invalid one.
        seen.push_back(attributes->getValue(count, &none, &noneLength) == E_INVALIDARG ? L"end" : L"past end");
        return S_OK;
    }
};
}

TEST(SaxReaderTest, EventsAndNamesOfANamespacedDocument)
{
    ComPtr<RecordingHandler> handler = MakeComObject<RecordingHandler>();
    ComPtr<ISAXXMLReader> reader = NewReader(handler.Get());
    ASSERT_EQ(S_OK, reader->parse(TextVariant(NamespacedDocument)));
    EXPECT_EQ(NamespacedEvents, handler->events);
}

TEST(SaxReaderTest, AttributesByIndexAndByQualifiedName)
{
    ComPtr<AttributeProbe> probe = MakeComObject<AttributeProbe>();
    ComPtr<ISAXXMLReader> reader = NewReader(probe.Get());
    ASSERT_EQ(S_OK,
              reader->parse(TextVariant(
                  L"<!DOCTYPE r [<!ENTITY e \"x&#38;#38;y\">]>"
                  L"<r xmlns:p=\"urn:p\" a=\"1 &lt;&amp;&#x263A; &e;\" p:b=\"two\" xml:space=\"preserve\"/>")));
    // In the declaration of e, &#38; becomes & at once and leaves x&#38;y, which turns into x&y
    // when e is used. The declaration of p is not listed, so a has index 0 and p:b index 1. An
    // attribute without a prefix has no namespace.
    EXPECT_EQ((std::vector<std::wstring>{L"|a|a|1 <&\u263A x&y", L"urn:p|b|p:b|two",
                                         L"http://www.w3.org/XML/1998/namespace|space|xml:space|preserve", L"p:b@1=two",
                                         L"no b", L"end"}),
              probe->seen);
}

TEST(SaxReaderTest, ADocumentDeliveredOneBytePerReadArrivesIntact)
{
    // The same document as NamespacedDocument, so the same events must come out however the bytes
    // are split.
    std::string bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?style sheet?>"
                        "<DIDL-Lite xmlns=\"urn:didl\" xmlns:dc=\"urn:dc\">"
                        "<item id=\"1\" dc:lang=\"en\"><dc:title>A &amp; B</dc:title><res xml:lang=\"x\"/></item>"
                        "</DIDL-Lite>";
    ComPtr<ChunkedStream> stream = MakeComObject<ChunkedStream>(bytes, 1);
    ComPtr<RecordingHandler> handler = MakeComObject<RecordingHandler>();
    ComPtr<ISAXXMLReader> reader = NewReader(handler.Get());
    ASSERT_EQ(S_OK, reader->parse(ObjectVariant(static_cast<IStream*>(stream.Get()))));
    EXPECT_EQ(NamespacedEvents, handler->events);
    // One read per byte, and at least one more that finds the end.
    EXPECT_GT(stream->reads, static_cast<int>(bytes.size()));
}

TEST(SaxReaderTest, AStreamThatBlocksBetweenWritesIsReadAsItArrives)
{
    ComPtr<BlockingPipe> pipe = MakeComObject<BlockingPipe>();
    // The lambda copies the pointer, so the thread holds its own reference to the pipe. The pauses
    // make the reader wait on an empty pipe between pieces, and the first cut falls inside the
    // text hello.
    std::thread writer([pipe] {
        const char* pieces[] = {"<r><a>he", "llo</a>", "<b/>", "</r>"};
        for (const char* piece : pieces) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ULONG written = 0;
            pipe->Write(piece, static_cast<ULONG>(std::strlen(piece)), &written);
        }
        // Marks the end of the data. Without it the reader would go on waiting after the last
        // piece.
        pipe->End();
    });
    ComPtr<RecordingHandler> handler = MakeComObject<RecordingHandler>();
    HRESULT hr = NewReader(handler.Get())->parse(ObjectVariant(pipe.Get()));
    // Joined before the first ASSERT, which leaves the test when it fails. Destroying a thread
    // that is still joinable would end the whole process.
    writer.join();
    ASSERT_EQ(S_OK, hr);
    EXPECT_EQ(L"hello", handler->AllText());
    // The last event is endDocument, so the one before it closes the root.
    EXPECT_EQ(L"end {}r r", handler->events[handler->events.size() - 2]);
}

TEST(SaxReaderTest, AHandlerFailureStopsTheParseWithItsCode)
{
    constexpr HRESULT failure = MakeHResult(0x80041234);
    ComPtr<RecordingHandler> handler = MakeComObject<RecordingHandler>();
    handler->failStartElement = failure;
    ComPtr<RecordingErrorHandler> errors = MakeComObject<RecordingErrorHandler>();
    ComPtr<ISAXXMLReader> reader = NewReader(handler.Get(), errors.Get());
    EXPECT_EQ(failure, reader->parse(TextVariant(L"<r><a>text</a><b/></r>")));
    EXPECT_EQ((std::vector<std::wstring>{L"locator", L"startDocument", L"start {}r r"}), handler->events);
    // A handler that stops the parse is not an error in the document, so the error handler hears
    // nothing.
    EXPECT_TRUE(errors->fatalErrors.empty());

    // The same inside the expansion of an entity.
    handler->failOn = L"x";
    // A new parse does not clear the recorded events, so it is done by hand.
    handler->events.clear();
    EXPECT_EQ(failure, reader->parse(TextVariant(L"<!DOCTYPE r [<!ENTITY e \"<x/><y/>\">]><r>&e;&e;<z/></r>")));
    // Neither y from the rest of the entity, nor the second reference, nor z may follow the
    // failure.
    EXPECT_EQ((std::vector<std::wstring>{L"locator", L"startDocument", L"start {}r r", L"start {}x x"}),
              handler->events);
}

TEST(SaxReaderTest, BytesFollowTheirEncodingDeclaration)
{
    // Covers a declared encoding with and without bytes that differ from Latin-1 (80 is the euro
    // sign only in windows-1252), and byte order marks without any declaration.
    struct Case {
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>", L"caf\u00E9"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x80\x93</r>", L"\u20AC\u201C"},
        {"\xEF\xBB\xBF<r>\xE4\xB8\xAD</r>", L"\u4E2D"},
        {"\xFF\xFE" + Utf16Bytes(L"<r>\U0001F600</r>"), L"\U0001F600"},
    };
    for (const Case& c : cases) {
        ComPtr<RecordingHandler> handler = MakeComObject<RecordingHandler>();
        ASSERT_EQ(S_OK, NewReader(handler.Get())->parse(BytesVariant(c.bytes)));
        EXPECT_EQ(c.text, handler->AllText());
    }
}

// The string is already decoded, so its UTF-16 declaration must neither cause an error nor a
// second conversion.
TEST(SaxReaderTest, AWideStringDeclaringUtf16Parses)
{
    ComPtr<RecordingHandler> handler = MakeComObject<RecordingHandler>();
    ASSERT_EQ(S_OK,
              NewReader(handler.Get())
                  ->parse(TextVariant(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\u00E9\U0001F600</r>")));
    EXPECT_EQ(L"\u00E9\U0001F600", handler->AllText());
}

TEST(SaxReaderTest, FilesAndUrls)
{
    TempFile file("<r>from file</r>");
    ComPtr<RecordingHandler> handler = MakeComObject<RecordingHandler>();
    ComPtr<ISAXXMLReader> reader = NewReader(handler.Get());
    ASSERT_EQ(S_OK, reader->parseURL(file.WidePath().c_str()));
    // Checked before the next parse, because the handler keeps adding to the same events.
    EXPECT_EQ(L"from file", handler->AllText());
    ASSERT_EQ(S_OK, reader->parseURL((L"file://" + file.WidePath()).c_str()));
    EXPECT_EQ(XML_E_RESOURCE, reader->parseURL(L"http://127.0.0.1:9/x.xml"));
    EXPECT_EQ(XML_E_RESOURCE, reader->parseURL(L"/nonexistent/lumaro/x.xml"));
    // A directory exists but has no content to read, so it counts as an unreadable resource.
    EXPECT_EQ(XML_E_RESOURCE, reader->parseURL(L"/tmp"));
    EXPECT_EQ(E_INVALIDARG, reader->parse(Variant(LONG{1})));
}

TEST(SaxReaderTest, AStreamReadFailureEndsTheParseWithItsCode)
{
    // The stream ends in E_ABORT instead of the rest of the document. The parse returns that code
    // and not one for malformed XML, but unlike a handler's failure it is also reported as a fatal
    // error.
    ComPtr<ChunkedStream> stream = MakeComObject<ChunkedStream>("<r><a>more and more</a></r>", 4, 8, E_ABORT);
    ComPtr<RecordingHandler> handler = MakeComObject<RecordingHandler>();
    ComPtr<RecordingErrorHandler> errors = MakeComObject<RecordingErrorHandler>();
    EXPECT_EQ(E_ABORT,
              NewReader(handler.Get(), errors.Get())->parse(ObjectVariant(static_cast<IStream*>(stream.Get()))));
    EXPECT_EQ(1u, errors->fatalErrors.size());
}

TEST(SaxReaderTest, ErrorsReachTheErrorHandler)
{
    ComPtr<RecordingHandler> handler = MakeComObject<RecordingHandler>();
    ComPtr<RecordingErrorHandler> errors = MakeComObject<RecordingErrorHandler>();
    ComPtr<ISAXXMLReader> reader = NewReader(handler.Get(), errors.Get());

    EXPECT_EQ(XML_E_MALFORMED, reader->parse(TextVariant(L"<r>\n  <a></b>\n</r>")));
    ASSERT_EQ(1u, errors->fatalErrors.size());
    EXPECT_FALSE(errors->fatalErrors[0].empty());
    // Lines count from 1, and the mismatched end tag is on the second.
    EXPECT_EQ(2, errors->fatalLine);
    EXPECT_GT(errors->fatalColumn, 0);

    // An undeclared prefix is recoverable: the parse goes on unless the handler refuses.
    ASSERT_EQ(S_OK, reader->parse(TextVariant(L"<r><u:a>x</u:a></r>")));
    EXPECT_EQ(1u, errors->errors.size());
    errors->errorResult = E_FAIL;
    EXPECT_EQ(E_FAIL, reader->parse(TextVariant(L"<r><u:a>x</u:a></r>")));

    // The fatal error handler can replace the code but cannot save the parse: its own failure is
    // returned in place of XML_E_MALFORMED.
    errors->fatalResult = MakeHResult(0x80041111);
    EXPECT_EQ(MakeHResult(0x80041111), reader->parse(TextVariant(L"<r>")));

    // A reader without handlers still parses and still returns the right code.
    ComPtr<ISAXXMLReader> silent = NewReader(nullptr);
    EXPECT_EQ(S_OK, silent->parse(TextVariant(L"<r/>")));
    EXPECT_EQ(XML_E_MALFORMED, silent->parse(TextVariant(L"<r>")));
}

TEST(SaxReaderTest, InternalEntitiesExpandAndExternalOnesAreSkipped)
{
    ComPtr<RecordingHandler> handler = MakeComObject<RecordingHandler>();
    ASSERT_EQ(S_OK,
              NewReader(handler.Get())
                  ->parse(TextVariant(L"<!DOCTYPE r [<!ENTITY i \"in<b>side</b>\"><!ENTITY x SYSTEM \"x.xml\">]>"
                                      L"<r>&i;|&x;</r>")));
    // Markup inside an internal entity gives the same events as if it stood in the document. The
    // external entity is only named in a skipped event, and its file is not needed for the parse
    // to succeed.
    EXPECT_EQ((std::vector<std::wstring>{L"locator", L"startDocument", L"start {}r r", L"chars in", L"start {}b b",
                                         L"chars side", L"end {}b b", L"chars |", L"skipped x", L"end {}r r",
                                         L"endDocument"}),
              handler->events);
}

TEST(SaxReaderTest, SizeCapProperty)
{
    ComPtr<RecordingHandler> handler = MakeComObject<RecordingHandler>();
    ComPtr<ISAXXMLReader> reader = NewReader(handler.Get());
    ASSERT_EQ(S_OK, reader->putProperty(L"max-xml-size", Variant(LONG{1})));
    // 2007 characters: too many for a cap of 1 kilobyte, but within 4. The second parse shows that
    // the cap can be raised on the same reader after a failure.
    std::wstring big = L"<r>" + std::wstring(2000, L'x') + L"</r>";
    EXPECT_EQ(XML_E_TOO_LARGE, reader->parse(TextVariant(big)));
    // Zero is refused as a value, so it cannot be used to switch the cap off.
    EXPECT_EQ(E_INVALIDARG, reader->putProperty(L"max-xml-size", Variant(LONG{0})));
    EXPECT_EQ(E_INVALIDARG, reader->putProperty(L"other", Variant(LONG{5})));
    ASSERT_EQ(S_OK, reader->putProperty(L"max-xml-size", Variant(LONG{4})));
    EXPECT_EQ(S_OK, reader->parse(TextVariant(big)));
}
