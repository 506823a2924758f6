// Quick-access numbers on the fixture library served by the in-process server: read,
// given, renamed and removed through GetQAN, listed in number order by GetQANList and
// followed back to their media by GetMediaFromQAN.
#include "Lumaro/library/items/BrowseItem.h"
#include "PlaylistTestHelpers.h"
#include "support/NetworkNamespace.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace playlist_test;

namespace {

using Texts = std::vector<std::wstring>;

// Calls on the application's objects go through Run to the UI thread, while the stored numbers are
// read straight from the library on the test thread.
class QuickAccessTest : public LibraryTest {
protected:
    // The numbers the library holds for the media id, sorted.
    static Texts NumbersOf(const std::wstring& mediaId)
    {
        Texts numbers;
        for (const StoredRecord& record : StoredRecords(PredefinedQans)) {
            // A number record has no playlist text, so its data field is the media id.
            if (record.data == mediaId)
                numbers.push_back(record.title);
        }
        // Sorted so that comparisons don't depend on the order in which the library lists its
        // records.
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    // S_OK is expected even for an item that can have no number; such an item is told by the null
    // object.
    ComPtr<ISearchResultItemQAN> GetQan(ISearchResultItem* item)
    {
        ComPtr<ISearchResultItemQAN> qan;
        host->Run([&] { EXPECT_EQ(host->App()->GetQAN(item, qan.GetAddressOf()), S_OK); });
        return qan;
    }

    // GetValue of a fresh GetQAN; "(none)" when it writes nothing.
    std::wstring ValueOf(ISearchResultItem* item)
    {
        // There are three kinds of answer: the number, "(none)" for an item without one, and "(no
        // object)" when GetQAN gives nothing to ask. Asking for a new object on each call reads
        // the number through a fresh GetQAN.
        const ComPtr<ISearchResultItemQAN> qan = GetQan(item);
        std::wstring value = L"(no object)";
        if (qan) {
            host->Run([&] {
                // A raw BSTR is used because a null pointer has to be told from an empty string.
                // SysFreeString accepts null.
                BSTR text = nullptr;
                EXPECT_EQ(qan->GetValue(&text), S_OK);
                value = text ? std::wstring(BstrView(text)) : L"(none)";
                SysFreeString(text);
            });
        }
        return value;
    }

    HRESULT SetValue(ISearchResultItem* item, const wchar_t* number)
    {
        // E_FAIL is kept when the item has no number object, so a caller expecting S_OK notices.
        const ComPtr<ISearchResultItemQAN> qan = GetQan(item);
        HRESULT hr = E_FAIL;
        if (qan)
            host->Run([&] { hr = qan->SetValue(Bstr(number).Get()); });
        return hr;
    }
};

}

TEST_F(QuickAccessTest, ANumberIsGivenRenamedEverywhereAndRemoved)
{
    const ComPtr<ISearchResultItem> snow = host->Item(L"Snow");
    ASSERT_TRUE(snow);
    // A media id is the server's UDN, a colon and the object id; for an object 42 it ends in
    // ":42".
    const std::wstring mediaId = udn + L":" + Id(L"Snow");
    EXPECT_EQ(ValueOf(snow.Get()), L"(none)");
    // An empty number means removal, and removing one that was never given still succeeds.
    EXPECT_EQ(SetValue(snow.Get(), L""), S_OK);
    EXPECT_EQ(SetValue(snow.Get(), L"12"), S_OK);
    // The create is not awaited: wait until the library has the record.
    ASSERT_TRUE(host->RunUntil([&] { return NumbersOf(mediaId) == Texts{L"12"}; }));
    const std::vector<StoredRecord> records = StoredRecords(PredefinedQans);
    EXPECT_TRUE(std::all_of(records.begin(), records.end(),
                            [](const StoredRecord& r) { return r.objectClass == L"object.item.qan"; }));
    EXPECT_EQ(ValueOf(snow.Get()), L"12");

    // A second record for the same media id, as another program could leave it. Setting "7" must
    // rename both 12 and 13, giving 7 twice, and the empty value after that must remove both.
    host->AddQanRecord(mediaId, L"13");
    EXPECT_EQ(SetValue(snow.Get(), L"7"), S_OK);
    ASSERT_TRUE(host->RunUntil([&] { return NumbersOf(mediaId) == (Texts{L"7", L"7"}); }));
    EXPECT_EQ(SetValue(snow.Get(), L""), S_OK);
    ASSERT_TRUE(host->RunUntil([&] { return NumbersOf(mediaId).empty(); }));
    EXPECT_EQ(ValueOf(snow.Get()), L"(none)");
}

TEST_F(QuickAccessTest, MediaWithoutAMediaIdHasNoNumberObject)
{
    // GetQAN is expected to succeed for both classes and yet give no object.
    for (const wchar_t* objectClass : {L"object.item.cdtrack", L"object.item.dvdchapter"}) {
        auto object = std::make_unique<MediaObject>();
        object->objectId.SetText(L"3");
        object->upnpClass.SetText(objectClass);
        ComPtr<ISearchResultItem> track;
        ASSERT_EQ(BrowseItem::CreateForObject(object, track.GetAddressOf()), S_OK);
        EXPECT_EQ(ValueOf(track.Get()), L"(no object)") << objectClass;
    }
}

TEST_F(QuickAccessTest, TheListHoldsNumberedMediaInNumberOrderAndANumberFindsItsMedia)
{
    const std::wstring bells = udn + L":" + Id(L"Bells");
    const std::wstring frost = udn + L":" + Id(L"Frost");
    const std::wstring wall = udn + L":" + Id(L"Wall");
    // Made in the order 30, 7, 12, so neither the order of creation nor a plain character
    // comparison, which would put "12" before "7", gives the expected rows.
    host->AddQanRecord(frost, L"30");
    host->AddQanRecord(bells, L"7");
    host->AddQanRecord(wall, L"12");
    // Neither names a server: not listed, not followed.
    host->AddQanRecord(Id(L"Gate"), L"5");
    host->AddQanRecord(Id(L"Gate"), L"8");
    ComPtr<ILumaroQANList> list;
    host->Run([&] { EXPECT_EQ(host->App()->GetQANList(VARIANT_FALSE, list.GetAddressOf()), S_OK); });
    ASSERT_TRUE(list);
    Texts rows;
    host->Run([&] {
        rows = QanRows(list.Get());
        const LONG count = static_cast<LONG>(rows.size());
        ComPtr<ISearchResultItem> none;
        // The last valid index is count - 1, so count itself is refused.
        EXPECT_EQ(list->get_Item(count, none.GetAddressOf()), E_INVALIDARG);
        ComPtr<IListDataSource> source;
        ASSERT_EQ(list->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())), S_OK);
        LONG current = 0;
        EXPECT_EQ(source->GetCurrentIndex(&current), S_OK);
        // This list reports -2 as its current index, where a new user playlist reports -1.
        EXPECT_EQ(current, -2);
        // Starts at 1, so that a call which wrote nothing would be noticed.
        LONG loading = 1;
        EXPECT_EQ(source->IsLoading(&loading), S_OK);
        EXPECT_EQ(loading, 0);
    });
    // The library's text order, which puts digits in number order; not the order made.
    EXPECT_EQ(rows, (Texts{L"7 Bells", L"12 Wall", L"30 Frost"}));

    host->Run([&] {
        ComPtr<ISearchResultItem> found;
        EXPECT_EQ(host->App()->GetMediaFromQAN(Bstr(L"7").Get(), found.GetAddressOf()), S_OK);
        EXPECT_EQ(Text(&IBrowseItem::GetTitle, found.Get()), L"Bells");
        ComPtr<ISearchResultItem> unresolved;
        // The record for 5 holds an object id without a server. The call still succeeds, and only
        // the null item shows that the number leads nowhere.
        EXPECT_EQ(host->App()->GetMediaFromQAN(Bstr(L"5").Get(), unresolved.GetAddressOf()), S_OK);
        EXPECT_FALSE(unresolved);
    });
}
