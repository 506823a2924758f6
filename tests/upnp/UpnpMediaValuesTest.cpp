// The argument texts that carry media objects: tag-value lists, CreateObject's Elements
// and Result, and the evented container update pairs.
#include "upnp/UpnpContainerUpdates.h"
#include "upnp/UpnpTagValues.h"
#include "upnp/UpnpValueTyped.h"

#include <gtest/gtest.h>

namespace {

TEST(UpnpMediaValuesTest, TagValueListsRoundTrip)
{
    // Three items: an element with an escaped ampersand, an empty item between two commas, and a
    // self-closing element with one attribute.
    const std::wstring text = L"<dc:title>Rock &amp; Roll</dc:title>,,<res protocolInfo=\"http-get:*:audio/mpeg:*\"/>";
    UpnpTagValueList list;
    ASSERT_EQ(UpnpValue::ParseTyped(text, uatTagValues, &list), S_OK);
    ASSERT_EQ(list.size(), 3u);
    ASSERT_TRUE(list[0]);
    EXPECT_EQ(list[0]->name.GetText(), L"dc:title");
    EXPECT_EQ(list[0]->value.GetText(), L"Rock & Roll");
    // The empty item stays in the list as a null entry, which keeps the later positions and lets
    // the formatter write both commas again. Code that walks such a list must test each entry
    // before using it.
    EXPECT_FALSE(list[1]);
    ASSERT_TRUE(list[2]);
    EXPECT_EQ(list[2]->name.GetText(), L"res");
    // A self-closing element has a value that is set but empty, and it is formatted in the
    // self-closing form again.
    EXPECT_TRUE(list[2]->value.textSet);
    EXPECT_EQ(list[2]->value.GetText(), L"");
    EXPECT_EQ(list[2]->GetAttribute(L"protocolInfo"), L"http-get:*:audio/mpeg:*");
    std::wstring formatted;
    ASSERT_EQ(UpnpValue::FormatTyped(uatTagValues, &list, formatted), S_OK);
    EXPECT_EQ(formatted, text);

    // A null formatted text marks input that must be refused. The others show what the round trip
    // keeps and changes: a repeated attribute x stays, in order, and so do backslash escapes; runs
    // of blanks shrink to one, text after the last element is dropped, and an apostrophe comes
    // back as an entity.
    const struct {
        const wchar_t* text;
        const wchar_t* formatted;
    } cases[] = {
        {L"", L""},
        {L"<a x=\"1 &lt; 2\" y=\"\" x=\"3\">t</a>", L"<a x=\"1 &lt; 2\" y=\"\" x=\"3\">t</a>"},
        {L"<a\t/>", nullptr},
        {L"<dc:title>one\\, two</dc:title>,<upnp:genre>\\\\</upnp:genre>",
         L"<dc:title>one\\, two</dc:title>,<upnp:genre>\\\\</upnp:genre>"},
        {L"<a   b=\"1\"   >x</a> trailing", L"<a b=\"1\">x</a>"},
        {L"<a>it's</a>", L"<a>it&apos;s</a>"},
    };
    for (const auto& test : cases) {
        UpnpTagValueList parsed;
        const HRESULT hr = UpnpValue::ParseTyped(test.text, uatTagValues, &parsed);
        if (!test.formatted) {
            EXPECT_EQ(hr, UPNP_E_BAD_METADATA) << test.text;
            continue;
        }
        ASSERT_EQ(hr, S_OK) << test.text;
        EXPECT_EQ(UpnpTagValues::Format(parsed), test.formatted) << test.text;
    }
}

TEST(UpnpMediaValuesTest, MalformedTagValues)
{
    const wchar_t* bad[] = {
        L"dc:title", // no "<"
        L"<dc:title", // no end of the name
        L"<dc:title>no end", // no "<" after the text
        L"<a b=1/>", // unquoted value
        L"<a b= \"1\"/>", // blank after "="
        L"<a b=\"1/>", // no closing quote
        L"<a 1b=\"1\"/>", // attribute name is no XML name
        L"<a b=\"1\"", // attributes never end
        L"<1a>x</1a>", // element name is no XML name
        L"<xmlfoo>x</xmlfoo>", // names may not begin with "xml"
    };
    for (const wchar_t* text : bad) {
        UpnpTagValueList list;
        EXPECT_EQ(UpnpValue::ParseTyped(text, uatTagValues, &list), UPNP_E_BAD_METADATA) << text;
    }
    // What was read before the failure stays.
    UpnpTagValueList list;
    // Parse itself reports E_FAIL, whereas ParseTyped above gives UPNP_E_BAD_METADATA for
    // malformed lists. The entry for "1" and the null entry precede "oops" and remain; the size is
    // checked only as a lower bound, and the assertion protects the indexing below.
    EXPECT_EQ(UpnpTagValues::Parse(L"<a>1</a>,,oops,<b>2</b>", list), E_FAIL);
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0]->value.GetText(), L"1");
    EXPECT_FALSE(list[1]);
}

TEST(UpnpMediaValuesTest, CreateObjectArguments)
{
    UpnpCreateElements elements;
    // The object is set beforehand to show that parsing Elements fills in the text and leaves the
    // object in place.
    elements.object = std::make_unique<MediaObject>();
    ASSERT_EQ(UpnpValue::ParseTyped(L"<DIDL-Lite/>", uatElements, &elements), S_OK);
    EXPECT_EQ(elements.text, L"<DIDL-Lite/>");
    EXPECT_TRUE(elements.object);
    std::wstring text;
    ASSERT_EQ(UpnpValue::FormatTyped(uatElements, &elements, text), S_OK);
    EXPECT_EQ(text, L"<DIDL-Lite/>");

    std::unique_ptr<MediaObject> result;
    ASSERT_EQ(UpnpValue::ParseTyped(L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                                    L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                                    L"<item id=\"42\" parentID=\"7\" restricted=\"0\"><dc:title>New</dc:title></item>"
                                    L"</DIDL-Lite>",
                                    uatCreateResult, &result),
              S_OK);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->objectId.GetText(), L"42");
    EXPECT_EQ(result->GetElementValue(L"dc:title", L""), L"New");
    // A create result can be read but not written, even with a member of the right type.
    EXPECT_EQ(UpnpValue::FormatTyped(uatCreateResult, &result, text), E_INVALIDARG);
    // The failed parse must not empty the result, which still holds an object from the successful
    // parse.
    EXPECT_TRUE(FAILED(UpnpValue::ParseTyped(L"<DIDL-Lite><item>", uatCreateResult, &result)));
    EXPECT_TRUE(result);

    std::wstring plain;
    // A std::wstring is the wrong member type for these three argument types, so the calls are
    // refused as invalid arguments, not as bad metadata.
    EXPECT_EQ(UpnpValue::ParseTyped(L"x", uatElements, &plain), E_INVALIDARG);
    EXPECT_EQ(UpnpValue::ParseTyped(L"x", uatCreateResult, &plain), E_INVALIDARG);
    EXPECT_EQ(UpnpValue::ParseTyped(L"<a/>", uatTagValues, &plain), E_INVALIDARG);
    EXPECT_EQ(UpnpValue::FormatTyped(uatTagValues, &plain, text), E_INVALIDARG);
}

TEST(UpnpMediaValuesTest, ContainerUpdatePairs)
{
    const struct {
        const wchar_t* text;
        std::vector<std::pair<std::wstring, DWORD>> expected;
    } cases[] = {
        {L"5,10,7,11", {{L"5", 10}, {L"7", 11}}}, {L"5,10,7", {{L"5", 10}}}, {L"5", {}}, {L"", {}},
        {L"a\\,b,3,,", {{L"a,b", 3}, {L"", 0}}},  {L"9,x", {{L"9", 0}}},
    };
    for (const auto& test : cases) {
        // The list starts with one default pair, so the cases that expect no pairs also prove that
        // Parse clears old content.
        std::vector<ContainerUpdatePair> pairs{ContainerUpdatePair{}};
        ASSERT_EQ(UpnpContainerUpdates::Parse(test.text, pairs), S_OK);
        std::vector<std::pair<std::wstring, DWORD>> read;
        for (const auto& pair : pairs) {
            EXPECT_TRUE(pair.containerId.textSet);
            // The id is kept as text only; the numeric field stays -1 even for an id such as "5".
            EXPECT_EQ(pair.containerId.id, -1);
            read.emplace_back(pair.containerId.GetText(), pair.updateId);
        }
        EXPECT_EQ(read, test.expected) << test.text;
    }
}

}
