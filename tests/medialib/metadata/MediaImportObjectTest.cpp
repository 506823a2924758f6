/*
 * Checks how a media record crosses into an import object as named values and back.
 * MakeImportObject writes a record in, the tests then read or change values by property name or
 * through a per-name value list, and ReadInto copies the outcome to another record. Both routes
 * act on the same object, so the order of steps within a test matters: later checks rely on values
 * left by earlier ones.
 */
#include "medialib/metadata/MediaImportObject.h"

#include "medialib/metadata/MediaImportProperties.h"

#include <gtest/gtest.h>

namespace {
ComPtr<MediaImportObject> MakeImportObject(const MediaInfo& info)
{
    ComPtr<MediaImportObject> object;
    EXPECT_EQ(MediaImportObject::CreateInstance(&object), S_OK);
    object->WriteFrom(info);
    return object;
}

// A missing name also answers S_OK with empty text, so an empty result does not tell a missing
// value from an empty one.
std::wstring StringValue(MediaImportObject* object, const wchar_t* name)
{
    Bstr value;
    EXPECT_EQ(object->GetPropertyStringValue(Bstr(name).Get(), &value), S_OK);
    return std::wstring(value.view());
}

TEST(MediaImportObjectTest, WriteFromAndReadIntoCarryTheRecord)
{
    MediaInfo info;
    info.objectClass = L"object.item.audioItem";
    info.title = L"Song";
    info.genre = L"Jazz";
    info.artists = {L"A", L"B"};
    info.coverArt = L"/covers/song.jpg";
    info.extraProperties = {{L"dc:contributor", L"old"}};
    ComPtr<MediaImportObject> object = MakeImportObject(info);
    EXPECT_EQ(StringValue(object.Get(), L"upnp:class"), L"object.item.audioItem");
    EXPECT_EQ(StringValue(object.Get(), L"upnp:artist"), L"A");
    EXPECT_EQ(StringValue(object.Get(), L"dc:contributor"), L"") << "extra properties are not written";

    // Appended out of name order, so the sorted result below cannot come from insertion order.
    object->Append(L"z:last", L"1");
    object->Append(L"res", L"/dropped");
    object->Append(L"dc:contributor", L"C");
    MediaInfo read;
    // Both fields start filled to show that ReadInto overwrites them. The class was written from
    // objectClass but comes back in upnpClass.
    read.upnpClass = L"kept";
    read.title = L"cleared";
    object->ReadInto(&read);
    EXPECT_EQ(read.upnpClass, L"object.item.audioItem");
    EXPECT_EQ(read.title, L"Song");
    EXPECT_EQ(read.artists, (std::vector<std::wstring>{L"A", L"B"}));
    EXPECT_EQ(read.coverArt, L"/covers/song.jpg");
    ASSERT_EQ(read.extraProperties.size(), 2u);
    EXPECT_EQ(read.extraProperties[0].name, L"dc:contributor") << "sorted by name, res dropped";
    EXPECT_EQ(read.extraProperties[1].name, L"z:last");

    MediaInfo noClass;
    // This raw pointer owns the reference from CreateInstance, hence the Release at the end.
    MediaImportObject* plain = nullptr;
    ASSERT_EQ(MediaImportObject::CreateInstance(&plain), S_OK);
    plain->ReadInto(&noClass);
    noClass.upnpClass = L"object.item";
    plain->ReadInto(&noClass);
    EXPECT_EQ(noClass.upnpClass, L"object.item") << "ReadInto does not clear the class";
    plain->Release();
}

TEST(MediaImportObjectTest, EdgeCases)
{
    MediaInfo info;
    info.genre = L"Rock";
    info.date = L"2001-02-03";
    ComPtr<MediaImportObject> object = MakeImportObject(info);
    Bstr genre(L"upnp:genre");

    // Removal hides the value from ReadInto but not from a lookup by name.
    ASSERT_EQ(object->RemoveProperty(genre.Get()), S_OK);
    EXPECT_EQ(StringValue(object.Get(), L"upnp:genre"), L"Rock") << "a removed record still answers";
    MediaInfo read;
    object->ReadInto(&read);
    EXPECT_TRUE(read.genre.empty());

    Bstr missing(L"upnp:album");
    ASSERT_EQ(object->ChangePropertyStringValue(missing.Get(), Bstr(L"X").Get()), S_OK);
    EXPECT_EQ(StringValue(object.Get(), L"upnp:album"), L"") << "changing a missing name adds nothing";
    ComPtr<IMediaImportProperties> albums;
    // A name without values still yields a list, and adding to that list adds to the object
    // itself.
    ASSERT_EQ(object->GetProperties(missing.Get(), &albums), S_OK);
    ASSERT_EQ(albums->AddStringValue(Bstr(L"X").Get()), S_OK);
    EXPECT_EQ(StringValue(object.Get(), L"upnp:album"), L"X");
    LONG count = 0;
    ASSERT_EQ(albums->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);

    Bstr duration(L"upnp:duration");
    // 1 * 3600 + 2 * 60 + 3 = 3723. The half second is dropped, so writing 3723 back loses the
    // fraction.
    object->Append(L"upnp:duration", L"01:02:03.5000000");
    LONG seconds = 0;
    ASSERT_EQ(object->GetPropertyDurationValue(duration.Get(), &seconds), S_OK);
    EXPECT_EQ(seconds, 3723);
    ASSERT_EQ(object->ChangePropertyDurationValue(duration.Get(), 3723), S_OK);
    EXPECT_EQ(StringValue(object.Get(), L"upnp:duration"), L"01:02:03");

    Bstr title(L"dc:title");
    object->Append(L"dc:title", L"not a number");
    // Starts at -1 to show that text without a number stores 0 and still reports success.
    LONG number = -1;
    ASSERT_EQ(object->GetPropertyLongValue(title.Get(), &number), S_OK);
    EXPECT_EQ(number, 0);

    Bstr date(L"dc:date");
    DATE value = 0;
    // The date goes out as a DATE and returns with a time part, midnight here, after a colon.
    ASSERT_EQ(object->GetPropertyDateValue(date.Get(), &value), S_OK);
    ASSERT_EQ(object->ChangePropertyDateValue(date.Get(), value), S_OK);
    EXPECT_EQ(StringValue(object.Get(), L"dc:date"), L"2001-02-03:00:00:00");

    BSTR nullName = nullptr;
    Bstr out;
    EXPECT_EQ(object->GetPropertyStringValue(nullName, &out), E_INVALIDARG);
    EXPECT_EQ(object->RemoveProperty(nullName), E_INVALIDARG);
    EXPECT_EQ(object->ChangePropertyStringValue(title.Get(), nullptr), E_INVALIDARG);
    // Indexes start at 0, so with one value in the list 1 is already out of range.
    EXPECT_EQ(albums->GetStringValue(1, &out), E_INVALIDARG);
    EXPECT_EQ(albums->Delete(-1), E_INVALIDARG);

    ASSERT_EQ(albums->Delete(0), S_OK);
    ASSERT_EQ(albums->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    object->ReadInto(&read);
    EXPECT_TRUE(read.album.empty()) << "a deleted value is removed from the object";

    // This character lies above U+FFFF and takes two units in UTF-16; it must survive the way in
    // and out.
    Bstr emoji(L"\U0001F600 title");
    ASSERT_EQ(object->ChangePropertyStringValue(title.Get(), emoji.Get()), S_OK);
    object->ReadInto(&read);
    EXPECT_EQ(read.title, L"\U0001F600 title");
}
}
