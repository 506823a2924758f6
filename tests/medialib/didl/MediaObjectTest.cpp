// The object model: ids as texts, attribute and element lookups, flags and copies.
#include "medialib/didl/MediaObject.h"
#include "medialib/didl/DidlValueText.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

namespace {

std::unique_ptr<MediaElement> MakeElement(std::wstring_view name, std::wstring_view value)
{
    auto element = std::make_unique<MediaElement>();
    element->name.SetText(name);
    element->value.SetText(value);
    return element;
}

// Lists the attributes as name=value; in their stored order, so comparisons also pin down the
// position of each one.
std::wstring Names(const MediaElement& element)
{
    std::wstring names;
    for (const auto& attribute : element.attributes)
        names += std::wstring(attribute->GetName()) + L"=" + std::wstring(attribute->GetValue()) + L";";
    return names;
}

TEST(IdStringTest, FormatsAndKeepsTheId)
{
    IdString fortyTwo;
    fortyTwo.id = 42;
    // The first GetText turns the id into text and keeps it. Changing the id afterwards has no
    // effect on that text, so the id must be final before the text is first asked for.
    EXPECT_EQ(fortyTwo.GetText(), L"42");
    fortyTwo.id = 7;
    EXPECT_EQ(fortyTwo.GetText(), L"42");

    // An id of -1 stands for none. GetText shows that as an empty text, while CopyText writes the
    // number itself and replaces what the target held.
    const IdString none;
    EXPECT_EQ(none.GetText(), L"");
    IdString noneCopied;
    std::wstring text = L"old";
    noneCopied.CopyText(text);
    EXPECT_EQ(text, L"-1");

    IdString set;
    set.id = 9;
    // Setting a text leaves the id alone, and from then on the text is what gets copied, not the
    // number 9.
    set.SetText(L"nine");
    EXPECT_EQ(set.id, 9);
    set.CopyText(text);
    EXPECT_EQ(text, L"nine");

    IdString negative;
    // The value does not fit into 32 bits, so this fails if the id or its formatting is narrowed.
    negative.id = -9000000000;
    EXPECT_EQ(negative.GetText(), L"-9000000000");
}

TEST(MediaObjectTest, EdgeCases)
{
    struct Case {
        const char* what;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a new object is a searchable, unrestricted item with sharing mode 3 and no children",
         [] {
             const MediaObject object;
             // These are bits 26 to 28: bit 28 is the searchable flag and the two below it hold
             // sharing mode 3. Container and restricted start cleared.
             EXPECT_EQ(object.flags, 0x1C000000u);
             EXPECT_FALSE(object.IsContainer());
             EXPECT_TRUE(object.IsSearchable());
             EXPECT_FALSE(object.IsRestricted());
             EXPECT_EQ(object.GetSharingMode(), 3);
             EXPECT_EQ(object.GetChildCount(), 0u);
             EXPECT_EQ(object.objectId.id, -1);
             EXPECT_TRUE(object.elements.empty());
             EXPECT_TRUE(object.attributes.empty());
         }},
        {"the child count keeps 25 bits and leaves bit 25 alone",
         [] {
             MediaObject object;
             // The value is bit 25 plus 5. Only the low 25 bits are stored, giving 5, and the
             // surplus bit must not spill over into the children marker next to them.
             object.SetChildCount(0x02000005);
             EXPECT_EQ(object.GetChildCount(), 5u);
             EXPECT_EQ(object.flags & kObjectHasChildrenMarker, 0u);
             object.flags |= kObjectHasChildrenMarker;
             // The reverse direction: clearing the count must not clear the marker.
             object.SetChildCount(0);
             EXPECT_EQ(object.flags, 0x1C000000u | kObjectHasChildrenMarker);
         }},
        {"setters switch single bits",
         [] {
             MediaObject object;
             object.SetRestricted(TRUE);
             object.SetSearchable(FALSE);
             object.SetContainer(true);
             // Compared with a new object only bit 28 is gone, and the sharing mode bits
             // 0x0C000000 are untouched.
             EXPECT_EQ(object.flags, 0x0C000000u | kObjectRestricted | kObjectContainer);
         }},
        {"GetElementValue looks only at the first element of a name",
         [] {
             MediaObject object;
             object.AddElement(MakeElement(L"res", L"/m/a.mp3"));
             auto second = MakeElement(L"res", L"/m/b.mp3");
             second->SetAttribute(L"protocolInfo", L"http-get:*:audio/mpeg:*");
             object.AddElement(std::move(second));
             // The first res has no protocolInfo, so the answer is empty although the second res
             // has one. An empty attribute name asks for the element's value instead.
             EXPECT_EQ(object.GetElementValue(L"res", L"protocolInfo"), L"");
             EXPECT_EQ(object.GetElementValue(L"res", L""), L"/m/a.mp3");
             EXPECT_EQ(object.GetElementValue(L"dc:title", L""), L"");
             object.SetAttribute(L"lmr:own", L"yes");
             // An empty element name addresses the object's own attributes.
             EXPECT_EQ(object.GetElementValue(L"", L"lmr:own"), L"yes");
             EXPECT_EQ(object.GetElementValue(L"", L""), L"");
         }},
        {"SetAttribute replaces only the first attribute of a name, at the end",
         [] {
             MediaElement element;
             element.SetAttribute(L"size", L"1");
             // Added directly because SetAttribute would replace the first size and no duplicate
             // could arise.
             element.AddAttribute(std::make_unique<MediaAttribute>());
             element.attributes.back()->SetName(L"size");
             element.attributes.back()->SetValue(L"2");
             element.SetAttribute(L"duration", L"3");
             // The list was size=1, size=2, duration=3. The first size is removed and the new one
             // is appended, so the duplicate with value 2 moves to the front and is what a lookup
             // now finds.
             ASSERT_EQ(element.SetAttribute(L"size", L"4"), S_OK);
             EXPECT_EQ(Names(element), L"size=2;duration=3;size=4;");
             EXPECT_EQ(element.GetAttribute(L"size"), L"2");
             EXPECT_EQ(element.GetAttribute(L"Size"), L"");
             EXPECT_EQ(element.FindAttribute(L"none"), nullptr);
             EXPECT_TRUE(element.attributes.back()->namespaceUri.GetText().empty());
         }},
        {"AttributesEqual ignores order and leaves both lists sorted",
         [] {
             MediaElement left;
             MediaElement right;
             left.SetAttribute(L"size", L"10");
             left.SetAttribute(L"bitrate", L"20");
             left.SetAttribute(L"protocolInfo", L"p");
             right.SetAttribute(L"protocolInfo", L"p");
             right.SetAttribute(L"size", L"10");
             right.SetAttribute(L"bitrate", L"20");
             // Comparing sorts both lists by name in place, including that of the argument. Code
             // that relies on attribute order must not compare first.
             EXPECT_TRUE(left.AttributesEqual(right));
             EXPECT_EQ(Names(left), L"bitrate=20;protocolInfo=p;size=10;");
             EXPECT_EQ(Names(right), L"bitrate=20;protocolInfo=p;size=10;");
             right.SetAttribute(L"size", L"11");
             EXPECT_FALSE(left.AttributesEqual(right));
             // An additional attribute makes the lists unequal even though its value is empty.
             right.SetAttribute(L"extra", L"");
             EXPECT_FALSE(left.AttributesEqual(right));
         }},
        {"AttributesEqual compares namespaces after names",
         [] {
             MediaElement left;
             MediaElement right;
             left.SetAttribute(L"a", L"1");
             // Name and value agree on both sides, so the namespace alone has to make the
             // difference.
             left.attributes[0]->SetNamespace(L"urn:x");
             right.SetAttribute(L"a", L"1");
             right.attributes[0]->SetNamespace(L"urn:y");
             EXPECT_FALSE(left.AttributesEqual(right));
         }},
        {"FindDesc matches id and nameSpace, and type only when given",
         [] {
             MediaObject object;
             // Shares the id with the wanted element and comes first, so a search by id alone
             // would return the wrong one.
             auto other = MakeElement(L"desc", L"<a/>");
             other->SetAttribute(L"id", L"cover");
             other->SetAttribute(L"nameSpace", L"urn:other");
             object.AddElement(std::move(other));
             auto desc = MakeElement(L"desc", L"<b/>");
             desc->SetAttribute(L"id", L"cover");
             desc->SetAttribute(L"nameSpace", L"urn:lmr");
             desc->SetAttribute(L"type", L"art");
             // The pointer stays valid after the move below, because moving the unique_ptr hands
             // over ownership and leaves the element where it is.
             MediaElement* expected = desc.get();
             object.AddElement(std::move(desc));
             // An empty type means any type, although the element has the type "art". The id is
             // compared with case.
             EXPECT_EQ(object.FindDesc(L"cover", L"", L"urn:lmr"), expected);
             EXPECT_EQ(object.FindDesc(L"cover", L"art", L"urn:lmr"), expected);
             EXPECT_EQ(object.FindDesc(L"cover", L"text", L"urn:lmr"), nullptr);
             EXPECT_EQ(object.FindDesc(L"Cover", L"", L"urn:lmr"), nullptr);
             EXPECT_EQ(object.FindElement(L"desc")->value.GetText(), L"<a/>");
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        test.check();
    }
}

TEST(MediaObjectTest, CloneIsDeep)
{
    MediaObject original;
    original.objectId.SetText(L"12");
    original.objectId.id = 12;
    original.parentId.id = 3;
    original.upnpClass.SetText(L"object.item.audioItem");
    original.upnpClass.id = 77;
    original.refId.id = 5;
    original.name.SetText(L"item");
    // An object has two flags fields, its own and the one inherited from MediaElement. They get
    // different values here to show which of them a copy takes over.
    original.MediaElement::flags = 0x11;
    original.flags = 0x40000003;
    original.SetAttribute(L"lmr:own", L"value");
    auto title = MakeElement(L"dc:title", L"Song");
    title->value.id = 99;
    title->flags = 17;
    title->SetAttribute(L"xml:lang", L"en");
    original.AddElement(std::move(title));

    std::unique_ptr<MediaObject> copy;
    ASSERT_EQ(original.Clone(&copy), S_OK);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->objectId.GetText(), L"12");
    EXPECT_EQ(copy->objectId.id, 12);
    // The parent had only an id. The copy must keep it that way instead of turning the number into
    // a text.
    EXPECT_FALSE(copy->parentId.textSet);
    EXPECT_EQ(copy->parentId.id, 3);
    EXPECT_EQ(copy->upnpClass.id, 77);
    EXPECT_EQ(copy->refId.id, 5);
    EXPECT_EQ(copy->flags, 0x40000003u);
    // The inherited flags of the object itself are not copied and start at 0, whereas the flags of
    // its child elements are, as the 17 below shows.
    EXPECT_EQ(copy->MediaElement::flags, 0u);
    EXPECT_EQ(copy->GetAttribute(L"lmr:own"), L"value");
    ASSERT_EQ(copy->elements.size(), 1u);
    EXPECT_EQ(copy->elements[0]->flags, 17u);
    EXPECT_EQ(copy->elements[0]->value.id, 99);
    EXPECT_EQ(copy->elements[0]->GetAttribute(L"xml:lang"), L"en");

    // Changes on each level of the copy, then a look at the original: a shared element, attribute
    // or list would show up there.
    copy->elements[0]->value.SetText(L"Changed");
    copy->elements[0]->SetAttribute(L"xml:lang", L"de");
    copy->SetAttribute(L"lmr:own", L"other");
    copy->AddElement(MakeElement(L"upnp:album", L"A"));
    EXPECT_EQ(original.elements[0]->value.GetText(), L"Song");
    EXPECT_EQ(original.elements[0]->GetAttribute(L"xml:lang"), L"en");
    EXPECT_EQ(original.GetAttribute(L"lmr:own"), L"value");
    EXPECT_EQ(original.elements.size(), 1u);
}

TEST(DidlValueTextTest, Booleans)
{
    // Exactly "1", "yes" and "true" count as true. Case matters, blanks are not trimmed, and
    // longer texts that begin with an accepted one are false.
    const struct {
        const wchar_t* text;
        bool expected;
    } cases[] = {
        {L"1", true},    {L"yes", true}, {L"true", true}, {L"0", false},  {L"false", false}, {L"True", false},
        {L"YES", false}, {L"", false},   {L" 1", false},  {L"1 ", false}, {L"11", false},    {L"yess", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ParseDidlBool(test.text), test.expected) << test.text;
}

TEST(DidlValueTextTest, Integers)
{
    // Leading white space and one sign directly before the digits are accepted, and reading stops
    // at the first other character. Without digits the result is 0. Values out of range stop at
    // INT_MAX or INT_MIN instead of wrapping, and the limit goes by value, not by digit count, so
    // the long row of zeros still gives 12.
    const struct {
        const wchar_t* text;
        int expected;
    } cases[] = {
        {L"7", 7},
        {L"  42abc", 42},
        {L"\t\n-13", -13},
        {L"+8", 8},
        {L"", 0},
        {L"abc", 0},
        {L"-", 0},
        {L"- 5", 0},
        {L"2147483647", INT_MAX},
        {L"2147483648", INT_MAX},
        {L"-2147483648", INT_MIN},
        {L"-2147483649", INT_MIN},
        {L"123456789012345678901234567890", INT_MAX},
        {L"-123456789012345678901234567890", INT_MIN},
        {L"000000000000000000000000000012", 12},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ParseDidlInt(test.text), test.expected) << test.text;
    // A counted text ends where its length says.
    EXPECT_EQ(ParseDidlInt(std::wstring_view(L"12345", 2)), 12);
}

}
