// DIDL-Lite text: the reader into media objects and the writer back to text.
#include "medialib/didl/DescElement.h"
#include "medialib/didl/DidlLiteParse.h"
#include "medialib/didl/DidlWriter.h"
#include "medialib/didl/MediaObject.h"
#include "platform/com/ComObject.h"
#include "platform/com/Stream.h"
#include "platform/text/Utf.h"
#include "support/StreamBytes.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The root used for input. DIDL-Lite is the default namespace here, so item and container need no
// prefix, unlike in the root the writer produces.
constexpr const char* kRoot = "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                              "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">";

std::string Document(const std::string& objects)
{
    return std::string(kRoot) + objects + "</DIDL-Lite>";
}

// Hands out its bytes a few at a time, and fails with failure once it reaches failAt.
class ChunkedStream final : public ComObject<ISequentialStream> {
public:
    // With the default failAt the stream never fails, because position stops at the length of the
    // bytes.
    ChunkedStream(std::string bytes, size_t chunk, size_t failAt = std::string::npos, HRESULT failure = E_ABORT)
            : bytes(std::move(bytes)),
              chunk(chunk),
              failAt(failAt),
              failure(failure)
    {}
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override
    {
        // The position is tested before reading, so a chunk that crosses failAt is still delivered
        // in full. With chunk 8 and failAt 40, five reads succeed and the sixth returns failure.
        if (position >= failAt)
            return failure;
        // The smallest of the caller's buffer, the chunk and what is left. Since count never
        // exceeds the rest, position cannot pass the end and the subtraction cannot wrap.
        const size_t count = std::min({static_cast<size_t>(size), chunk, bytes.size() - position});
        std::memcpy(buffer, bytes.data() + position, count);
        position += count;
        // The caller may pass null when it does not want the count.
        if (read)
            *read = static_cast<ULONG>(count);
        // A read that yields no bytes, as at the end, returns S_FALSE with a count of 0.
        return count == 0 ? S_FALSE : S_OK;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }

private:
    std::string bytes;
    size_t chunk;
    size_t position = 0;
    size_t failAt;
    HRESULT failure;
};

// Keeps every object, or refuses those its rule names.
class CollectingSink final : public DidlObjectSink {
public:
    explicit CollectingSink(std::function<bool(const MediaObject&)> refuse = nullptr) : refuse(std::move(refuse)) {}
    // The count goes up before the rule is asked, so offered includes refused objects. A refused
    // object is not moved from and stays with the caller, which then has to destroy it.
    HRESULT Take(std::unique_ptr<MediaObject>&& object) override
    {
        ++offered;
        if (refuse && refuse(*object))
            return E_FAIL;
        objects.push_back(std::move(object));
        return S_OK;
    }
    std::vector<std::unique_ptr<MediaObject>> objects;
    int offered = 0;

private:
    std::function<bool(const MediaObject&)> refuse;
};

// The default chunk lets small documents arrive in one read if the reader's buffer allows it; a
// chunk of 1 forces a read per byte.
HRESULT ParseBytes(const std::string& bytes, CollectingSink* sink, size_t chunk = 4096)
{
    ComPtr<ChunkedStream> stream = MakeComObject<ChunkedStream>(bytes, chunk);
    return ParseDidlLiteStream(stream.Get(), sink);
}

// A readable summary of an object, to compare parses.
std::wstring Describe(const MediaObject& object)
{
    // The result reads name#id^parent@class/flags, followed by the attributes and then each
    // element. Lists keep their order, so two parses compare equal only if the order matches too.
    // refId and namespaces are not part of it.
    std::wstring text = object.name.GetText() + L"#" + object.objectId.GetText() + L"^" + object.parentId.GetText()
        + L"@" + object.upnpClass.GetText() + L"/" + std::to_wstring(object.flags);
    for (const auto& attribute : object.attributes)
        text += L" " + std::wstring(attribute->GetName()) + L"=" + std::wstring(attribute->GetValue());
    for (const auto& element : object.elements) {
        text += L" <" + element->name.GetText();
        for (const auto& attribute : element->attributes)
            text += L" " + std::wstring(attribute->GetName()) + L"=" + std::wstring(attribute->GetValue());
        text += L">" + element->value.GetText();
    }
    return text;
}

// Builds an element ready to be moved into AddElement, which takes over ownership; attributes have
// to be set before that move or through the object afterwards.
std::unique_ptr<MediaElement> Property(std::wstring_view name, std::wstring_view value)
{
    auto element = std::make_unique<MediaElement>();
    element->name.SetText(name);
    element->value.SetText(value);
    return element;
}

// Without includePrivate, properties such as upnp:lmrmediaid are left out. A failed write is
// recorded as a test failure, and the text is still returned so that the caller's comparison shows
// what was produced.
std::string Write(const MediaObject& object, bool includePrivate = false)
{
    std::wstring text;
    EXPECT_EQ(DidlWriter::WriteDocument(object, includePrivate, &text), S_OK);
    return WideToUtf8(text);
}

// The root as the writer emits it, with the prefixes in this order. Comparisons are made on the
// exact text, so a changed order or prefix fails the tests.
constexpr const char* kWrittenRoot = "<DIDL-Lite xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
                                     "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                                     "xmlns:didl-lite=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\">";

TEST(DidlTest, WritesADocumentExactly)
{
    MediaObject object;
    object.objectId.SetText(L"5");
    object.parentId.SetText(L"2");
    object.SetRestricted(TRUE);
    object.upnpClass.SetText(L"object.item.audioItem.musicTrack");
    object.SetAttribute(L"lmr:own", L"a<b");
    // The first property decides where the class goes: upnp:class is expected directly after it,
    // before the artist. The note character beyond the 16-bit range must come out as one four-byte
    // UTF-8 sequence.
    object.AddElement(Property(L"dc:title", L"Song & <Dance> \U0001F3B5"));
    // Double quotes stay as they are in element text; only & and < > are escaped there.
    auto artist = Property(L"upnp:artist", L"A \"B\"");
    artist->SetAttribute(L"role", L"Performer");
    object.AddElement(std::move(artist));
    auto res = Property(L"res", L"/m/a.mp3");
    res->SetAttribute(L"protocolInfo", L"http-get:*:audio/mpeg:*");
    res->SetAttribute(L"size", L"123");
    object.AddElement(std::move(res));
    // A private property. It is absent from the expected text below and appears only when private
    // ones are asked for.
    object.AddElement(Property(L"upnp:lmrmediaid", L"7"));
    // A desc value is markup already, so it is written as elements instead of being escaped. Its
    // own &amp; must therefore come out once escaped and not as &amp;amp;.
    auto desc = Property(L"desc", L"<rating stars=\"5\">good &amp; <b>loud</b></rating>");
    desc->SetAttribute(L"id", L"r");
    desc->SetAttribute(L"nameSpace", L"urn:example:rating");
    object.AddElement(std::move(desc));
    // An empty value gives a self-closing element and is not skipped.
    object.AddElement(Property(L"upnp:album", L""));

    EXPECT_EQ(Write(object),
              std::string(kWrittenRoot)
                  + "<item id=\"5\" parentID=\"2\" restricted=\"1\" lmr:own=\"a&lt;b\">"
                    "<dc:title>Song &amp; &lt;Dance&gt; \xF0\x9F\x8E\xB5</dc:title>"
                    "<upnp:class>object.item.audioItem.musicTrack</upnp:class>"
                    "<upnp:artist role=\"Performer\">A \"B\"</upnp:artist>"
                    "<res protocolInfo=\"http-get:*:audio/mpeg:*\" size=\"123\">/m/a.mp3</res>"
                    "<desc id=\"r\" nameSpace=\"urn:example:rating\">"
                    "<rating stars=\"5\">good &amp; <b>loud</b></rating></desc>"
                    "<upnp:album/>"
                    "</item></DIDL-Lite>");
    EXPECT_NE(Write(object, true).find("<upnp:lmrmediaid>7</upnp:lmrmediaid>"), std::string::npos);
}

TEST(DidlTest, ClassIsWrittenEvenWhenTheFirstPropertyIsPrivate)
{
    MediaObject object;
    object.objectId.SetText(L"9");
    object.upnpClass.SetText(L"object.item.videoItem");
    // The private property is skipped, so the class has to follow the first property that is
    // really written, here the title. Tying it to the first element in the list would lose it.
    object.AddElement(Property(L"upnp:lmrmediaid", L"42"));
    object.AddElement(Property(L"dc:title", L"Film"));
    EXPECT_EQ(Write(object),
              std::string(kWrittenRoot)
                  + "<item id=\"9\" parentID=\"\" restricted=\"0\"><dc:title>Film</dc:title>"
                    "<upnp:class>object.item.videoItem</upnp:class></item></DIDL-Lite>");

    MediaObject bare;
    bare.upnpClass.SetText(L"object.item");
    // No property gets written at all, and the class must still appear. An object without ids also
    // shows that id and parentID are written empty rather than left out.
    bare.AddElement(Property(L"upnp:lmrstub", L"1"));
    EXPECT_EQ(Write(bare),
              std::string(kWrittenRoot)
                  + "<item id=\"\" parentID=\"\" restricted=\"0\"><upnp:class>object.item</upnp:class></item>"
                    "</DIDL-Lite>");
}

// A container written as one object with the container attributes a filter admits.
std::string WriteContainer(DidlWriter::ContainerAttributes admitted)
{
    MediaObject container;
    container.SetContainer(true);
    container.objectId.SetText(L"4");
    container.parentId.SetText(L"0");
    container.SetChildCount(2);
    container.upnpClass.SetText(L"object.container");
    ComPtr<IStream> stream;
    ComPtr<IMXWriter> writer;
    ComPtr<ISAXContentHandler> handler;
    // TRUE makes the stream own its memory, which is freed when the last reference goes.
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    // One call sets up both interfaces on the stream: the handler receives the object's elements,
    // and the writer is kept for the flush.
    EXPECT_EQ(DidlWriter::CreateUtf8Writer(stream.Get(), writer, handler), S_OK);
    EXPECT_EQ(DidlWriter::WriteObject(container, false, handler.Get(), admitted), S_OK);
    // Output may still sit in the writer's buffer, so it has to be flushed before the stream is
    // read back.
    EXPECT_EQ(writer->flush(), S_OK);
    return test_support::ReadWholeStream(stream.Get());
}

TEST(DidlTest, ContainerAttributesFollowWhatTheFilterAdmits)
{
    // The first member of the filter admits childCount, the second searchable. The empty braces
    // show that the default admits both.
    struct Case {
        DidlWriter::ContainerAttributes admitted;
        bool childCount;
        bool searchable;
    } const cases[] = {
        {{}, true, true},
        {{false, true}, false, true},
        {{true, false}, true, false},
        {{false, false}, false, false},
    };
    for (const Case& c : cases) {
        const std::string text = WriteContainer(c.admitted);
        EXPECT_EQ(text.find("childCount=\"2\"") != std::string::npos, c.childCount) << text;
        EXPECT_EQ(text.find("searchable=") != std::string::npos, c.searchable) << text;
    }
}

TEST(DidlTest, ReaderAndWriterEdgeCases)
{
    // Each check is a lambda, so a failed ASSERT leaves only that lambda and the loop goes on to
    // the remaining cases.
    struct Case {
        const char* what;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"two objects in single-object mode merge into one",
         [] {
             std::unique_ptr<MediaObject> object;
             ASSERT_EQ(ParseDidlLiteObject(
                           Utf8ToWide(Document("<container id=\"1\" childCount=\"3\"><dc:title>A</dc:title></container>"
                                               "<item id=\"2\" parentID=\"1\"><dc:title>B</dc:title>"
                                               "<upnp:class>object.item</upnp:class></item>")),
                           &object),
                       S_OK);
             // The second object is read into the first: its id and item kind replace those of the
             // container, while properties add up, so both titles remain in document order. The
             // class is kept in upnpClass and does not count as an element.
             EXPECT_EQ(object->objectId.GetText(), L"2");
             EXPECT_FALSE(object->IsContainer());
             EXPECT_EQ(object->name.GetText(), L"item");
             ASSERT_EQ(object->elements.size(), 2u);
             EXPECT_EQ(object->elements[0]->value.GetText(), L"A");
             EXPECT_EQ(object->elements[1]->value.GetText(), L"B");
         }},
        {"searchable is an own attribute of an item and a flag of a container",
         [] {
             CollectingSink sink;
             ASSERT_EQ(ParseBytes(Document("<item id=\"1\" searchable=\"0\" childCount=\"4\"/>"
                                           "<container id=\"2\" searchable=\"0\" restricted=\"true\"/>"),
                                  &sink),
                       S_OK);
             ASSERT_EQ(sink.objects.size(), 2u);
             // For an item both attributes stay in its own attribute list as text. The searchable
             // flag keeps its default of true and the child count stays 0, although the document
             // says otherwise.
             const MediaObject& item = *sink.objects[0];
             EXPECT_TRUE(item.IsSearchable());
             EXPECT_EQ(item.GetAttribute(L"searchable"), L"0");
             EXPECT_EQ(item.GetAttribute(L"childCount"), L"4");
             EXPECT_EQ(item.GetChildCount(), 0u);
             // For a container the same names are turned into flags and leave nothing in the
             // attribute list. "true" is accepted for restricted just like "1".
             const MediaObject& container = *sink.objects[1];
             EXPECT_TRUE(container.IsContainer());
             EXPECT_FALSE(container.IsSearchable());
             EXPECT_TRUE(container.IsRestricted());
             EXPECT_TRUE(container.attributes.empty());
         }},
        {"childCount survives a round trip and a read refID is not written",
         [] {
             std::unique_ptr<MediaObject> object;
             ASSERT_EQ(ParseDidlLiteObject(Utf8ToWide(Document("<container id=\"3\" refID=\"8\" childCount=\"7\" "
                                                               "searchable=\"1\"><dc:title>T</dc:title></container>")),
                                           &object),
                       S_OK);
             // Reading fills the text of refId but leaves its id at -1, and the writer goes by the
             // id, so no refID appears in the output.
             EXPECT_EQ(object->refId.GetText(), L"8");
             EXPECT_EQ(object->refId.id, -1);
             EXPECT_EQ(Write(*object),
                       std::string(kWrittenRoot)
                           + "<container id=\"3\" parentID=\"\" restricted=\"0\" childCount=\"7\" searchable=\"1\">"
                             "<dc:title>T</dc:title><upnp:class/></container></DIDL-Lite>");
         }},
        {"a refID with an id is written, and a loaded empty container counts one child",
         [] {
             MediaObject object;
             object.SetContainer(true);
             // Setting the id without a text is enough for the writer to emit refID.
             object.refId.id = 77;
             // The marker says that there are children without saying how many. With a stored
             // count of 0 the writer then reports childCount 1, so that a reader does not take the
             // container for empty.
             object.flags |= kObjectHasChildrenMarker;
             const std::string text = Write(object);
             EXPECT_NE(text.find("refID=\"77\" parentID=\"\" restricted=\"0\" childCount=\"1\""), std::string::npos)
                 << text;
         }},
        {"blanks stay and nested markup inside a property is dropped",
         [] {
             std::unique_ptr<MediaObject> object;
             ASSERT_EQ(
                 ParseDidlLiteObject(Utf8ToWide(Document("<item id=\"1\"><dc:title>  Two <b>bold</b> words  </dc:title>"
                                                         "<upnp:class> object.item.audioItem </upnp:class></item>")),
                                     &object),
                 S_OK);
             ASSERT_EQ(object->elements.size(), 1u);
             // The text before and after the dropped <b> element is joined without trimming: "
             // Two " and " words  " leave two blanks in the middle.
             EXPECT_EQ(object->elements[0]->value.GetText(), L"  Two  words  ");
             EXPECT_EQ(object->upnpClass.GetText(), L" object.item.audioItem ");
         }},
        {"a desc element's markup comes back as markup",
         [] {
             CollectingSink sink;
             ASSERT_EQ(
                 ParseBytes(Document("<item id=\"1\"><desc id=\"d\" nameSpace=\"urn:x\">&lt;a&gt;b&lt;/a&gt;</desc>"
                                     "</item>"),
                            &sink),
                 S_OK);
             ASSERT_EQ(sink.objects.size(), 1u);
             // The entities are resolved on reading, so the value holds real tags, and the writer
             // passes them on as elements. The two forms differ in text but the written one reads
             // as markup.
             EXPECT_EQ(sink.objects[0]->elements[0]->value.GetText(), L"<a>b</a>");
             EXPECT_NE(Write(*sink.objects[0]).find("<desc id=\"d\" nameSpace=\"urn:x\"><a>b</a></desc>"),
                       std::string::npos);
         }},
        {"a desc value that is not well-formed fails the write",
         [] {
             MediaObject object;
             // The value is parsed as markup while writing, so an unclosed tag makes the whole
             // call fail instead of producing a broken document.
             object.AddElement(Property(L"desc", L"<a>"));
             std::wstring text;
             EXPECT_TRUE(FAILED(DidlWriter::WriteDocument(object, false, &text)));
         }},
        {"a wrong root or object element ends the parse",
         [] {
             CollectingSink sink;
             // A root with another name fails before anything reaches the sink, even though it
             // contains an item.
             EXPECT_EQ(ParseBytes("<DIDL><item/></DIDL>", &sink), E_FAIL);
             // Objects are handed over as they are completed, so item 1 is already in the sink
             // when the unknown element stops the parse, and item 3 is not reached. The sink is
             // shared with the parse above, which added nothing.
             EXPECT_EQ(ParseBytes(Document("<item id=\"1\"/><object id=\"2\"/><item id=\"3\"/>"), &sink), E_FAIL);
             EXPECT_EQ(sink.objects.size(), 1u);
         }},
        {"an undeclared prefix is kept as written",
         [] {
             CollectingSink sink;
             ASSERT_EQ(ParseBytes(Document("<item id=\"1\"><lmr:rating x:y=\"2\">5</lmr:rating></item>"), &sink), S_OK);
             ASSERT_EQ(sink.objects.size(), 1u);
             // The number is 0x1C000000, the flags of a new object, so this item changed none of
             // them. The prefixes lmr and x are not declared in the root and survive in the names.
             EXPECT_EQ(Describe(*sink.objects[0]), L"item#1^@/469762048 <lmr:rating x:y=2>5");
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        test.check();
    }
}

TEST(DidlTest, StreamReadByteByByteGivesTheSameObjects)
{
    std::string objects;
    // The titles contain characters of two and four UTF-8 bytes and an entity. Reading single
    // bytes cuts through each of them, so the reader must carry incomplete sequences over to the
    // next read.
    for (int i = 0; i < 20; ++i) {
        objects += "<item id=\"" + std::to_string(i)
            + "\" parentID=\"0\" restricted=\"1\">"
              "<dc:title>Caf\xC3\xA9 &amp; \xF0\x9F\x8E\xB5 "
            + std::to_string(i)
            + "</dc:title>"
              "<upnp:class>object.item.audioItem</upnp:class>"
              "<res protocolInfo=\"http-get:*:audio/mpeg:*\" size=\""
            + std::to_string(i * 100) + "\">/m/" + std::to_string(i) + ".mp3</res></item>";
    }
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Document(objects);
    CollectingSink whole;
    CollectingSink bytes;
    ASSERT_EQ(ParseBytes(document, &whole), S_OK);
    ASSERT_EQ(ParseBytes(document, &bytes, 1), S_OK);
    ASSERT_EQ(whole.objects.size(), 20u);
    ASSERT_EQ(bytes.objects.size(), 20u);
    for (size_t i = 0; i < whole.objects.size(); ++i)
        EXPECT_EQ(Describe(*bytes.objects[i]), Describe(*whole.objects[i]));
    // Comparing the parses with each other would miss an error common to both, so one title is
    // also checked against its expected text.
    EXPECT_EQ(whole.objects[3]->elements[0]->value.GetText(), L"Caf\u00E9 & \U0001F3B5 3");
}

TEST(DidlTest, RefusedTruncatedAndFailingInput)
{
    const std::string document = Document("<item id=\"1\"/><item id=\"2\"/><item id=\"3\"/>");
    // Refusing an object does not end the parse: all three are offered, item 2 is dropped, and the
    // result is still S_OK.
    CollectingSink refusing([](const MediaObject& object) { return object.objectId.GetText() == L"2"; });
    EXPECT_EQ(ParseBytes(document, &refusing), S_OK);
    EXPECT_EQ(refusing.offered, 3);
    ASSERT_EQ(refusing.objects.size(), 2u);
    EXPECT_EQ(refusing.objects[1]->objectId.GetText(), L"3");

    // The object and the property left open by the cut are destroyed (ASan would tell).
    const std::string truncated = Document("<item id=\"1\"/><item id=\"2\"><dc:title>Half");
    CollectingSink cut;
    // The 12 characters removed are the closing root tag added by Document, so the input stops
    // right after "Half". Item 1 was complete and stays in the sink; item 2 is not delivered.
    EXPECT_TRUE(FAILED(ParseBytes(truncated.substr(0, truncated.size() - 12), &cut)));
    EXPECT_EQ(cut.objects.size(), 1u);

    CollectingSink aborted;
    // Byte 40 lies inside the root's start tag, so no object can have been completed. The stream's
    // own error code must come back, not a general parse failure.
    ComPtr<ChunkedStream> failing = MakeComObject<ChunkedStream>(document, 8, 40, E_ABORT);
    EXPECT_EQ(ParseDidlLiteStream(failing.Get(), &aborted), E_ABORT);
    EXPECT_TRUE(aborted.objects.empty());
}

TEST(DidlTest, HostileDocumentsExpandNothing)
{
    const test_support::TemporaryFolder folder("lumaro-didl");
    ASSERT_FALSE(folder.Path().empty());
    const std::string secretPath = folder.File("secret.txt");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // any document refers to it.
    std::ofstream(secretPath) << "TOPSECRET";

    std::string laughs = "<!DOCTYPE DIDL-Lite [<!ENTITY l0 \"haha\">";
    // Each level refers ten times to the one before: l1 stands for 10 copies of "haha", l2 for
    // 100, and l9 for a billion, about four billion characters from a document of a few hundred.
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]>";
    // mayParse means that either result is accepted. The external entity may be refused or left
    // out of the text, as long as the file's content does not show up.
    const struct {
        const char* what;
        std::string document;
        bool mayParse;
    } cases[] = {
        {"billion laughs", laughs + Document("<item id=\"1\"><dc:title>&l9;</dc:title></item>"), false},
        {"external entity",
         "<!DOCTYPE DIDL-Lite [<!ENTITY s SYSTEM \"file://" + secretPath + "\">]>"
             + Document("<item id=\"1\"><dc:title>&s;</dc:title></item>"),
         true},
        {"plain DOCTYPE", "<!DOCTYPE DIDL-Lite>" + Document("<item id=\"1\"><dc:title>x</dc:title></item>"), true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        CollectingSink sink;
        const HRESULT hr = ParseBytes(test.document, &sink);
        if (!test.mayParse) {
            EXPECT_TRUE(FAILED(hr));
        }
        // Objects completed before a failure are examined too. The length limit would reveal a
        // partly expanded entity.
        for (const auto& object : sink.objects) {
            const std::wstring text = Describe(*object);
            EXPECT_EQ(text.find(L"TOPSECRET"), std::wstring::npos);
            EXPECT_LT(text.size(), 1000u);
        }
        std::unique_ptr<MediaObject> single;
        // The result is ignored on purpose, since some of these documents fail. An object is
        // expected in either case, and whatever it holds must be free of the file's content.
        ParseDidlLiteObject(Utf8ToWide(test.document), &single);
        ASSERT_TRUE(single);
        EXPECT_EQ(Describe(*single).find(L"TOPSECRET"), std::wstring::npos);
    }
}

}
