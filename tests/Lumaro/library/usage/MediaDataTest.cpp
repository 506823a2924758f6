// Media-data records of the fixture library's media, kept by the in-process server:
// the record in memory before any write, the first write that creates the stored record
// (waited for), later writes that update it with fresh timestamps, the value forms of
// the setters, and media without a media id that keep their record in memory only.
#include "Lumaro/library/items/BrowseItem.h"
#include "Lumaro/library/playlists/PlaylistTestHelpers.h"
#include "UsageTestHelpers.h"
#include "platform/com/Stream.h"
#include "support/MonitorFolders.h"
#include "support/NetworkNamespace.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <gtest/gtest.h>

using namespace playlist_test;
using monitor_test::WaitUntil;
using usage_test::StoredFor;
using usage_test::StoredValue;

namespace {

// Follows a media-data record from memory into the store. MediaData asks the application for the
// record of an item, the setters change it, and Property reads it back from the object while
// StoredFor and StoredValue read what the server holds. The write that creates a stored record can
// be checked at once, but later writes are polled with WaitUntil. Items without a media id take
// the same calls and never reach the store.
class MediaDataTest : public usage_test::UsageTest {
protected:
    // Expects S_OK for every item, including a CD track, which also gets a record.
    ComPtr<ISearchResultItemData> MediaData(ISearchResultItem* item)
    {
        ComPtr<ISearchResultItemData> data;
        host->Run([&] { EXPECT_EQ(host->App()->GetMediaData(item, VARIANT_FALSE, data.GetAddressOf()), S_OK); });
        return data;
    }

    // Reads the object in memory, not the store, so it can show values that were never written to
    // the server.
    std::wstring Property(ISearchResultItem* item, const wchar_t* name)
    {
        std::wstring value;
        host->Run([&] {
            Bstr text;
            EXPECT_EQ(item->GetPropertyStringValue(Bstr(name).Get(), &text), S_OK);
            value = text.view();
        });
        return value;
    }

    // With add set, the value is added to the one already there, otherwise it replaces it. The
    // result starts as E_FAIL, so success has to come from the setter.
    HRESULT SetLong(ISearchResultItemData* data, const wchar_t* name, LONG value, bool add)
    {
        HRESULT hr = E_FAIL;
        host->Run([&] { hr = data->SetLongData(Bstr(name).Get(), value, add ? VARIANT_TRUE : VARIANT_FALSE); });
        return hr;
    }
};

TEST_F(MediaDataTest, TrackWithoutRecordGetsOneInMemoryThatTheFirstWriteStores)
{
    const ComPtr<ISearchResultItem> track = host->Item(L"Gate");
    ASSERT_TRUE(track);
    const std::wstring mediaId = MediaIdOf(L"Gate");
    const ComPtr<ISearchResultItemData> data = MediaData(track.Get());
    ASSERT_TRUE(data);
    EXPECT_EQ(Text(&ISearchResultItem::GetClass, data.Get()), L"object.item.mediadata");
    EXPECT_EQ(Text(&ISearchResultItem::GetTitle, data.Get()), mediaId);
    EXPECT_EQ(Property(data.Get(), L"upnp:lmrmediaid"), mediaId);
    EXPECT_EQ(Property(data.Get(), L"upnp:lmrmediatype"), L"audio");
    // Asking for the record stores nothing. Merely looking at media must not leave records behind.
    EXPECT_TRUE(StoredFor(PredefinedMediaData, mediaId).empty());

    // The create is awaited: the record is there when the call returns.
    ASSERT_EQ(SetLong(data.Get(), L"upnp:lmrplaycount", 1, true), S_OK);
    const auto stored = StoredFor(PredefinedMediaData, mediaId);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->upnpClass.GetText(), L"object.item.mediadata");
    EXPECT_EQ(stored[0]->GetElementValue(L"upnp:lmrmediatype", L""), L"audio");
    EXPECT_EQ(stored[0]->GetElementValue(L"upnp:lmrplaycount", L""), L"1");
    const std::wstring firstStamp(stored[0]->GetElementValue(L"upnp:lmrplaycount", L"timestamp"));
    // Nineteen characters is the length of a date and time down to the second, as in
    // yyyy-mm-ddThh:mm:ss. Only the length is checked, since the moment differs on each run.
    EXPECT_EQ(firstStamp.size(), 19u) << firstStamp;

    // A second object for the same media finds the stored record and adds to it.
    const ComPtr<ISearchResultItemData> again = MediaData(track.Get());
    ASSERT_EQ(SetLong(again.Get(), L"upnp:lmrplaycount", 1, true), S_OK);
    // Adding 1 to the stored 1 gives 2. This is an update and not a create, so it may arrive after
    // the call has returned. There must still be only one record for the media afterwards.
    EXPECT_TRUE(WaitUntil([&] { return StoredValue(PredefinedMediaData, mediaId, L"upnp:lmrplaycount") == L"2"; }));
    EXPECT_EQ(StoredFor(PredefinedMediaData, mediaId).size(), 1u);
    EXPECT_FALSE(StoredValue(PredefinedMediaData, mediaId, L"upnp:lmrplaycount", L"timestamp").empty());
    // Without add, the 1 replaces the 2 instead of making it 3.
    ASSERT_EQ(SetLong(again.Get(), L"upnp:lmrplaycount", 1, false), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return StoredValue(PredefinedMediaData, mediaId, L"upnp:lmrplaycount") == L"1"; }));
    EXPECT_EQ(Property(again.Get(), L"upnp:lmrplaycount"), L"1");
}

TEST_F(MediaDataTest, SettersWriteTheirValueForms)
{
    const ComPtr<ISearchResultItem> track = host->Item(L"Wall");
    ASSERT_TRUE(track);
    const std::wstring mediaId = MediaIdOf(L"Wall");
    const ComPtr<ISearchResultItemData> data = MediaData(track.Get());
    ASSERT_TRUE(data);
    // Back to back: the second write finds the record the first created.
    host->Run([&] {
        // 3723 seconds are stored as 01:02:03.
        EXPECT_EQ(data->SetDurationData(Bstr(L"upnp:lmrresume").Get(), 3723), S_OK);
        EXPECT_EQ(data->SetStringData(Bstr(L"upnp:lmrnote").Get(), Bstr(L"seen").Get()), S_OK);
        // There is no rating yet, so adding 3 gives 3.
        EXPECT_EQ(data->SetLongData(Bstr(L"upnp:lmruserRating").Get(), 3, VARIANT_TRUE), S_OK);
        ComPtr<IStream> bytes;
        // TRUE makes the stream free its memory when it is released.
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, bytes.GetAddressOf()), S_OK);
        ULONG written = 0;
        ASSERT_EQ(bytes->Write("abc", 3, &written), S_OK);
        // The stream stands at its end after the Write, yet all three bytes are expected, so the
        // setter must not depend on the caller rewinding it.
        EXPECT_EQ(data->SetStreamData(Bstr(L"upnp:lmrpicture").Get(), bytes.Get()), S_OK);
        // A null stream is refused and does not clear the property: the picture from the line
        // before is still expected below.
        EXPECT_EQ(data->SetStreamData(Bstr(L"upnp:lmrpicture").Get(), nullptr), E_INVALIDARG);
    });
    // The bytes of abc are YWJj in Base64. The picture is the last accepted write, so once it is
    // stored the earlier values are checked without further waiting.
    EXPECT_TRUE(WaitUntil([&] { return StoredValue(PredefinedMediaData, mediaId, L"upnp:lmrpicture") == L"YWJj"; }));
    const auto stored = StoredFor(PredefinedMediaData, mediaId);
    // Four writes in a row must end in one record, not one for each setter.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->GetElementValue(L"upnp:lmrresume", L""), L"01:02:03");
    EXPECT_EQ(stored[0]->GetElementValue(L"upnp:lmrnote", L""), L"seen");
    EXPECT_EQ(stored[0]->GetElementValue(L"upnp:lmruserRating", L""), L"3");
}

TEST_F(MediaDataTest, CdTrackKeepsItsRecordInMemory)
{
    // A CD track has no media id: its record is never written.
    auto object = std::make_unique<MediaObject>();
    object->upnpClass.SetText(L"object.item.cdtrack");
    object->SetContainer(false);
    ComPtr<ISearchResultItem> cdTrack;
    ASSERT_EQ(BrowseItem::CreateForObject(object, cdTrack.GetAddressOf()), S_OK);
    const ComPtr<ISearchResultItemData> data = MediaData(cdTrack.Get());
    ASSERT_TRUE(data);
    // The class of a CD track gives neither audio nor video, so the media type stays empty.
    EXPECT_EQ(Property(data.Get(), L"upnp:lmrmediatype"), L"");
    // Taken before the writes, so records already in the store do not affect the comparison at the
    // end.
    const size_t before = StoredFor(PredefinedMediaData, L"").size();
    // Adding works without a stored record too: 4 and then 1 make the 5 read back from memory.
    EXPECT_EQ(SetLong(data.Get(), L"upnp:lmrplaycount", 4, true), S_OK);
    EXPECT_EQ(SetLong(data.Get(), L"upnp:lmrplaycount", 1, true), S_OK);
    EXPECT_EQ(Property(data.Get(), L"upnp:lmrplaycount"), L"5");
    EXPECT_EQ(StoredFor(PredefinedMediaData, L"").size(), before);
}

}
