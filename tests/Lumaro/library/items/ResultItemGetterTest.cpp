/*
 * Checks what result items report about themselves: ids, flags, typed property values and class
 * tests. Expected values sit in tables that are run twice, once by calling the item directly and
 * once through script functions, so that a difference between the two routes shows up under the
 * same property or class. The items are parsed from the DIDL-Lite texts below and have neither
 * origin nor owner, which also pins what the getters do in that state. The last test covers who
 * owns an object when an item is made from it, or when that fails.
 */
#include "ItemTestHelpers.h"
#include "common/UpnpValue.h"
#include "platform/script/ScriptTestHelpers.h"

#include <gtest/gtest.h>

using namespace item_test;

namespace {

// The odd values are deliberate test input: a duration with a fraction, a track number with
// letters after it, several artists of which one has a role, and a desc that exists but is empty.
const std::wstring kTaggedTrack =
    L"<item id=\"12\" parentID=\"7\" refID=\"3\" restricted=\"1\"><dc:title>Song</dc:title>"
    L"<upnp:class>object.item.audioItem.musicTrack</upnp:class>"
    L"<upnp:artist "
    L"role=\"Composer\">Ann</upnp:artist><upnp:artist>Bob</upnp:artist><upnp:artist>Cid</upnp:artist>"
    L"<res duration=\"0:03:25.900\" protocolInfo=\"http-get:*:audio/mpeg:*\">http://h/a.mp3</res>"
    L"<dc:date>2006-05-04</dc:date><upnp:originalTrackNumber>12abc</upnp:originalTrackNumber>"
    L"<desc id=\"x\" nameSpace=\"urn:n\">abc</desc><desc id=\"e\" type=\"t\" "
    L"nameSpace=\"urn:n\"></desc></item>";
// An unrestricted container, the counterpart of the track for the flag getters.
const std::wstring kFolder = L"<container id=\"5\" parentID=\"0\" restricted=\"0\" childCount=\"2\">"
                             L"<dc:title>Box</dc:title><upnp:class>object.container.movieSet.series</upnp:class>"
                             L"</container>";

// The smallest item that has a class; the class tests need nothing more.
std::wstring OfClass(const std::wstring& className)
{
    return L"<item id=\"1\" parentID=\"0\"><upnp:class>" + className + L"</upnp:class></item>";
}

// Copies the text and frees the BSTR, so the caller must not use the pointer again.
std::wstring Take(BSTR text)
{
    std::wstring value(BstrView(text));
    SysFreeString(text);
    return value;
}

// The object is held by pointer to the texts above, which must be defined before the table that
// refers to them.
struct StringCase {
    const std::wstring* object;
    const wchar_t* property;
    const wchar_t* expected;
};

// A name may be an element, an element with "@" and an attribute, or "@" and an attribute of the
// object itself. With several artists the first is read, so the plain name gives Ann. A missing
// element or attribute gives an empty text and still succeeds.
const StringCase kStringCases[] = {
    {&kTaggedTrack, L"upnp:artist@role", L"Composer"},
    {&kTaggedTrack, L"upnp:artist", L"Ann"},
    {&kTaggedTrack, L"@id", L"12"},
    {&kTaggedTrack, L"@parentID", L"7"},
    {&kTaggedTrack, L"res@duration", L"0:03:25.900"},
    {&kTaggedTrack, L"upnp:artist@missing", L""},
    {&kTaggedTrack, L"dc:creator", L""},
    {&kFolder, L"dc:title", L"Box"},
};

struct NumberCase {
    const wchar_t* property;
    LONG value;
};

// Reading stops at the first character that is no digit, so "12abc" gives 12. An absent element
// gives 0.
const NumberCase kLongCases[] = {{L"upnp:originalTrackNumber", 12}, {L"dc:creator", 0}};
// 205.9 seconds truncate to 205.
const NumberCase kDurationCases[] = {{L"res@duration", 205}, {L"dc:creator", 0}};

// A class, a base to test it against, and whether the class is that base or lies below it.
struct ClassCase {
    const wchar_t* className;
    const wchar_t* base;
    bool derived;
};

// The base has to end where the class ends or where a dot follows. "object.item" thus derives from
// itself, while "object.items" only shares its first letters and does not.
const ClassCase kClassCases[] = {
    {L"object.item.videoItem.movie", L"object.item", true},
    {L"object.item", L"object.item", true},
    {L"object.items", L"object.item", false},
    {L"object.itemx", L"object.item", false},
    {L"object.item.playlistext", L"object.item.play", false},
};

struct PlaylistCase {
    const wchar_t* className;
    bool playlist;
};

// Container classes are matched by whole parts: "playlistContainer.sub" lies below a playlist
// class, whereas "playlistContainerX" is a different name. A movieSet series counts as a playlist
// and an album does not.
const PlaylistCase kPlaylistCases[] = {
    {L"object.container.movieSet.series", true},
    {L"object.container.playlistContainer.sub", true},
    {L"object.item.playlistext", true},
    {L"object.container.playlistContainerX", false},
    {L"object.items", false},
    {L"object.container.album", false},
};

// Uses one track for most getters and the folder for the opposite flags. The number variables
// start as -1, so a getter that succeeds without writing its result is caught.
TEST(ResultItemGetterTest, IdentityFlagsAndTypedValues)
{
    ComPtr<ISearchResultItem> track = ItemFromDidl(kTaggedTrack);
    BSTR text = nullptr;
    ASSERT_EQ(track->GetId(&text), S_OK);
    EXPECT_EQ(Take(text), L"12");
    ASSERT_EQ(track->GetRefId(&text), S_OK);
    EXPECT_EQ(Take(text), L"3");
    ASSERT_EQ(track->GetParentId(&text), S_OK);
    EXPECT_EQ(Take(text), L"7");
    ASSERT_EQ(track->GetTitle(&text), S_OK);
    EXPECT_EQ(Take(text), L"Song");
    ASSERT_EQ(track->GetClass(&text), S_OK);
    EXPECT_EQ(Take(text), L"object.item.audioItem.musicTrack");
    ASSERT_EQ(track->GetRes(&text), S_OK);
    EXPECT_EQ(Take(text), L"http://h/a.mp3");

    for (const StringCase& c : kStringCases) {
        ComPtr<ISearchResultItem> item = ItemFromDidl(*c.object);
        ASSERT_EQ(item->GetPropertyStringValue(Bstr(c.property).Get(), &text), S_OK) << c.property;
        EXPECT_EQ(Take(text), c.expected) << c.property;
    }
    for (const NumberCase& c : kLongCases) {
        LONG value = -1;
        ASSERT_EQ(track->GetPropertyLongValue(Bstr(c.property).Get(), &value), S_OK);
        EXPECT_EQ(value, c.value) << c.property;
    }
    for (const NumberCase& c : kDurationCases) {
        LONG value = -1;
        ASSERT_EQ(track->GetPropertyDurationValue(Bstr(c.property).Get(), &value), S_OK);
        EXPECT_EQ(value, c.value) << c.property;
    }
    DATE date = 0;
    ASSERT_EQ(track->GetPropertyDateValue(Bstr(L"dc:date").Get(), &date), S_OK);
    // Compared with the parser's own result, to avoid a literal DATE. The check after it rules out
    // zero, so the two cannot agree on an empty date.
    EXPECT_EQ(date, UpnpValue::ParseDateTime(L"2006-05-04"));
    EXPECT_NE(date, 0.0);
    EXPECT_EQ(track->GetPropertyStringValue(nullptr, &text), E_INVALIDARG);

    // Desc values: a match, an empty match, no match (a null string), no namespace.
    Bstr ns(L"urn:n");
    // The arguments are id, type and namespace, and the type may be null. The content comes back
    // inside a bare desc element, without the attributes of the original.
    ASSERT_EQ(track->GetPropertyDescValue(Bstr(L"x").Get(), nullptr, ns.Get(), &text), S_OK);
    EXPECT_EQ(Take(text), L"<desc>abc</desc>");
    ASSERT_EQ(track->GetPropertyDescValue(Bstr(L"e").Get(), Bstr(L"t").Get(), ns.Get(), &text), S_OK);
    EXPECT_EQ(Take(text), L"<desc></desc>");
    Bstr stale(L"stale");
    // The pointer is only borrowed from stale, which frees it later. The getter has to overwrite
    // it with null, without freeing it, so that a script does not receive an old value.
    text = stale.Get();
    ASSERT_EQ(track->GetPropertyDescValue(Bstr(L"e").Get(), Bstr(L"u").Get(), ns.Get(), &text), S_OK);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(track->GetPropertyDescValue(Bstr(L"x").Get(), nullptr, nullptr, &text), E_INVALIDARG);

    VARIANT_BOOL flag = VARIANT_FALSE;
    ASSERT_EQ(track->IsRestricted(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    ASSERT_EQ(track->IsContainer(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    ASSERT_EQ(track->IsShared(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    // Without an origin the out values stay as the caller left them.
    flag = VARIANT_TRUE;
    ASSERT_EQ(track->IsLocal(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // Allocated because Take frees it below; the item neither replaces nor frees it when there is
    // no origin.
    text = SysAllocString(L"mine");
    ASSERT_EQ(track->GetDeviceId(&text), S_OK);
    EXPECT_EQ(Take(text), L"mine");

    ComPtr<ISearchResultItem> folder = ItemFromDidl(kFolder);
    // Clears the sharing bits before setting them to 1, so the other flags that parsing has set,
    // such as those behind IsContainer, stay as they were.
    ObjectOf(folder.Get()).flags = (ObjectOf(folder.Get()).flags & ~kObjectSharingMask) | (1u << kObjectSharingShift);
    ASSERT_EQ(folder->IsContainer(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    ASSERT_EQ(folder->IsRestricted(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    ASSERT_EQ(folder->IsShared(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // An item without owner and origin opens nothing.
    ComPtr<ISearchResultContainer> container;
    // The call succeeds although no container is returned, so callers have to test the pointer and
    // not just the result.
    EXPECT_EQ(folder->GetContainer(Bstr(L"*").Get(), Bstr(L"").Get(), VARIANT_TRUE, container.GetAddressOf()), S_OK);
    EXPECT_FALSE(container);
}

// Runs both class tables directly on items; the script test below repeats them.
TEST(ResultItemGetterTest, ClassTests)
{
    for (const ClassCase& c : kClassCases) {
        ComPtr<ISearchResultItem> item = ItemFromDidl(OfClass(c.className));
        VARIANT_BOOL derived = VARIANT_FALSE;
        ASSERT_EQ(item->IsDerivedFromClass(Bstr(c.base).Get(), &derived), S_OK);
        EXPECT_EQ(derived, c.derived ? VARIANT_TRUE : VARIANT_FALSE) << c.className << " from " << c.base;
        // A null base is refused for each class, whatever the earlier answer was.
        EXPECT_EQ(item->IsDerivedFromClass(nullptr, &derived), E_INVALIDARG);
    }
    for (const PlaylistCase& c : kPlaylistCases) {
        ComPtr<ISearchResultItem> item = ItemFromDidl(OfClass(c.className));
        VARIANT_BOOL playlist = VARIANT_FALSE;
        ASSERT_EQ(item->IsPlaylist(&playlist), S_OK);
        EXPECT_EQ(playlist, c.playlist ? VARIANT_TRUE : VARIANT_FALSE) << c.className;
    }
}

// The same tables through a script engine, which reaches the item by its dispatch ids.
TEST(ResultItemGetterTest, ScriptsReadTheSameValues)
{
    ScriptFixture script;
    // Booleans are turned into text by the script itself, so the expected words are the script's
    // "true" and "false" and do not depend on how a variant converts them. The brackets in nodesc
    // make an empty result visible.
    ASSERT_EQ(script.Parse(L"function str(i, p) { return i.GetPropertyStringValue(p); }\n"
                           L"function long(i, p) { return i.GetPropertyLongValue(p); }\n"
                           L"function duration(i, p) { return i.GetPropertyDurationValue(p); }\n"
                           L"function derived(i, c) { return String(i.IsDerivedFromClass(c)); }\n"
                           L"function playlist(i) { return String(i.IsPlaylist()); }\n"
                           L"function nodesc(i) { return '[' + i.GetPropertyDescValue('e', 'u', 'urn:n') + ']'; }\n"
                           L"function local(i) { return String(i.IsLocal()); }\n"),
              S_OK);
    ASSERT_EQ(script.Start(), S_OK);
    // Calls one of the functions above and converts the result to text, so that numbers and
    // strings can be compared alike. The text is copied before the variant holding it goes away.
    auto call = [&](const wchar_t* function, std::vector<Variant> arguments) {
        Variant result;
        EXPECT_EQ(script.CallGlobal(function, std::move(arguments), &result), S_OK) << function;
        EXPECT_EQ(result.ChangeType(VT_BSTR), S_OK);
        return std::wstring(BstrView(result.bstrVal));
    };
    for (const StringCase& c : kStringCases) {
        ComPtr<ISearchResultItem> item = ItemFromDidl(*c.object);
        EXPECT_EQ(call(L"str", {Variant(static_cast<IDispatch*>(item.Get())), Variant(c.property)}), c.expected)
            << c.property;
    }
    ComPtr<ISearchResultItem> track = ItemFromDidl(kTaggedTrack);
    // Made once and copied into the argument list of each call.
    Variant trackArgument(static_cast<IDispatch*>(track.Get()));
    for (const NumberCase& c : kLongCases)
        EXPECT_EQ(call(L"long", {trackArgument, Variant(c.property)}), std::to_wstring(c.value)) << c.property;
    for (const NumberCase& c : kDurationCases)
        EXPECT_EQ(call(L"duration", {trackArgument, Variant(c.property)}), std::to_wstring(c.value)) << c.property;
    // Type "u" matches no desc, and the null string arrives in the script as an empty one: a
    // script null would have given "[null]".
    EXPECT_EQ(call(L"nodesc", {trackArgument}), L"[]");
    // Without an origin IsLocal leaves its output untouched, so the script sees the value the flag
    // had before the call, which is false.
    EXPECT_EQ(call(L"local", {trackArgument}), L"false");
    for (const ClassCase& c : kClassCases) {
        ComPtr<ISearchResultItem> item = ItemFromDidl(OfClass(c.className));
        EXPECT_EQ(call(L"derived", {Variant(static_cast<IDispatch*>(item.Get())), Variant(c.base)}),
                  c.derived ? L"true" : L"false")
            << c.className;
    }
    for (const PlaylistCase& c : kPlaylistCases) {
        ComPtr<ISearchResultItem> item = ItemFromDidl(OfClass(c.className));
        EXPECT_EQ(call(L"playlist", {Variant(static_cast<IDispatch*>(item.Get()))}), c.playlist ? L"true" : L"false")
            << c.className;
    }
}

TEST(ResultItemGetterTest, Creators)
{
    ComPtr<ISearchResultItem> item;
    // Both the place for the item and the object itself are required, and each is refused with
    // E_POINTER when null.
    EXPECT_EQ(BrowseItem::Create(nullptr, nullptr, std::make_unique<MediaObject>(), nullptr), E_POINTER);
    EXPECT_EQ(BrowseItem::Create(nullptr, nullptr, nullptr, item.GetAddressOf()), E_POINTER);

    auto object = std::make_unique<MediaObject>();
    MediaObject* raw = object.get();
    // CreateForObject takes the caller's unique_ptr by reference. Success empties it and the item
    // then owns that very object, at the same address.
    ASSERT_EQ(BrowseItem::CreateForObject(object, item.GetAddressOf()), S_OK);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(&ObjectOf(item.Get()), raw);
    object = std::make_unique<MediaObject>();
    // When the call fails, ownership does not move and the caller still has its object.
    EXPECT_EQ(BrowseItem::CreateForObject(object, nullptr), E_POINTER);
    EXPECT_NE(object, nullptr);
}

}
