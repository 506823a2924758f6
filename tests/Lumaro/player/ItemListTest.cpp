// The player's item list over result items of the fixture library: its search-result,
// list-source and list-sink faces, a bound sink that follows replaced entries, and the
// row picture looked up in the list's own folder.
#include "Lumaro/player/ItemList.h"
#include "Lumaro/library/usage/UsageTestHelpers.h"
#include "medialib/art/FolderArt.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A marker for output pointers, only compared and never dereferenced. An output that still equals
// it was not written at all, which a null start value could not tell from a written null.
ISearchResultItem* const kUntouched = reinterpret_cast<ISearchResultItem*>(0x1234);

// Runs one string getter, checks its result and returns the text. A null BSTR comes back as
// "(null)", so that a getter which gave no string differs from one that gave an empty one. A wrong
// result is recorded but does not stop the test.
std::wstring TextOf(const std::function<HRESULT(BSTR*)>& read, HRESULT expected = S_OK)
{
    Bstr text;
    EXPECT_EQ(read(&text), expected);
    return text.Get() ? std::wstring(text.view()) : L"(null)";
}

// Gives each test three library items, in the order Snow, Bells, Frost; the tests pick them by
// index and expect titles by that order.
class ItemListTest : public usage_test::UsageTest {
protected:
    void SetUp() override
    {
        usage_test::UsageTest::SetUp();
        for (const wchar_t* title : {L"Snow", L"Bells", L"Frost"}) {
            items.push_back(host->Item(title));
            ASSERT_TRUE(items.back()) << title;
        }
    }

    void TearDown() override
    {
        // The references are dropped through the host, on the thread that made the items, and so
        // while the host is still there to run it.
        host->Run([&] { items.clear(); });
    }

    std::vector<ComPtr<ISearchResultItem>> items;
};

// Walks the list's faces with two entries, Snow at 0 and Bells at 1, so index 2 is the first one
// out of range.
TEST_F(ItemListTest, TheFacesAnswerInRangeAndRefuseOutOfRange)
{
    host->Run([&] {
        const ComPtr<ItemList> list = MakeComObject<ItemList>();
        ISearchResultItem* out = kUntouched;
        // A title that is not found is no error: the call returns S_OK and leaves the output
        // alone, so callers must set it beforehand to notice a miss.
        EXPECT_EQ(list->GetItemByTitle(Bstr(L"Snow").Get(), &out), S_OK);
        EXPECT_EQ(out, kUntouched);

        list->Append(items[0].Get());
        list->Append(items[1].Get());
        LONG count = 0;
        LONG total = 0;
        list->get_Count(&count);
        list->get_total(&total);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(total, 2);

        ComPtr<ISearchResultItem> item;
        EXPECT_EQ(list->get_Item(1, item.GetAddressOf()), S_OK);
        EXPECT_EQ(item.Get(), items[1].Get());
        EXPECT_EQ(list->get_Item(2, item.ReleaseAndGetAddressOf()), E_INVALIDARG);
        // A null output pointer is accepted for an index in range.
        EXPECT_EQ(list->get_Item(0, nullptr), S_OK);
        EXPECT_EQ(TextOf([&](BSTR* t) { return list->GetItemTitle(1, t); }), L"Bells");
        EXPECT_EQ(TextOf([&](BSTR* t) { return list->GetItemTitle(2, t); }, E_INVALIDARG), L"(null)");
        // Sort values differ from titles: indexes outside the list, here 2 and -1, also give S_OK
        // and an empty string.
        for (LONG index : {0, 1, 2, -1})
            EXPECT_EQ(TextOf([&](BSTR* t) { return list->GetItemSortValue(index, 0, t); }), L"") << index;
        EXPECT_EQ(list->GetItemByTitle(Bstr(L"Bells").Get(), item.ReleaseAndGetAddressOf()), S_OK);
        EXPECT_EQ(item.Get(), items[1].Get());
        out = kUntouched;
        // The match is case-sensitive: "bells" misses the entry that "Bells" has just found.
        EXPECT_EQ(list->GetItemByTitle(Bstr(L"bells").Get(), &out), S_OK);
        EXPECT_EQ(out, kUntouched);

        ComPtr<IListDataSource> source;
        ASSERT_EQ(list->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())), S_OK);
        EXPECT_EQ(source->GetCount(), 2);
        EXPECT_EQ(TextOf([&](BSTR* t) { return source->GetItemProperty(0, L"upnp:class", L"", t); }),
                  L"object.item.audioItem.musicTrack");
        EXPECT_EQ(TextOf([&](BSTR* t) { return source->GetItemProperty(0, L"upnp:album", L"", t); }), L"Winter 79");
        EXPECT_EQ(TextOf([&](BSTR* t) { return source->GetItemProperty(2, L"upnp:album", L"", t); }, E_INVALIDARG),
                  L"(null)");
        EXPECT_EQ(TextOf([&](BSTR* t) { return source->GetItemRes(2, t); }, E_INVALIDARG), L"(null)");
        // Starts at a value neither getter returns, so the -2 below shows that the call wrote it.
        LONG value = 7;
        EXPECT_EQ(source->SetCurrentIndex(0), E_NOTIMPL);
        EXPECT_EQ(source->GetCurrentIndex(&value), S_OK);
        EXPECT_EQ(value, -2);
        EXPECT_EQ(source->IsLoading(&value), S_OK);
        EXPECT_EQ(value, 0);

        ComPtr<IListDataSink> sink;
        ASSERT_EQ(list->QueryInterface(IListDataSink::Iid, reinterpret_cast<void**>(sink.GetAddressOf())), S_OK);
        EXPECT_EQ(sink->GetCount(), 2);
        EXPECT_EQ(sink->GetItem(2, item.ReleaseAndGetAddressOf()), E_INVALIDARG);
        // The search-result face is reached from the sink face, so a holder of either one can get
        // to the other.
        ComPtr<ISearchResult> result;
        EXPECT_EQ(sink->QueryInterface(ISearchResult::Iid, reinterpret_cast<void**>(result.GetAddressOf())), S_OK);
        ComPtr<IUnknown> enumerator;
        EXPECT_EQ(result->get__NewEnum(enumerator.GetAddressOf()), S_OK);
        EXPECT_TRUE(enumerator);
    });
}

// Replaces two entries by three while a recorder is bound. The count stays 2: rows 0 and 1 become
// Frost and Snow, and Bells, the third new entry, gets no row. The sink hears one change for each
// existing row and no insertion.
TEST_F(ItemListTest, ABoundSinkHearsEveryRowChangeWhenTheEntriesAreReplaced)
{
    host->Run([&] {
        const ComPtr<ItemList> list = MakeComObject<ItemList>();
        list->Append(items[0].Get());
        list->Append(items[1].Get());
        const ComPtr<playlist_test::RecordingItemData> control = MakeComObject<playlist_test::RecordingItemData>();
        EXPECT_EQ(list->Advise(control.Get()), S_OK);
        list->ReplaceEntries({items[2], items[0], items[1]});
        EXPECT_EQ(control->Calls(), (std::vector<std::wstring>{L"changed 0", L"changed 1"}));
        EXPECT_EQ(TextOf([&](BSTR* t) { return list->GetItemTitle(0, t); }), L"Frost");
        EXPECT_EQ(TextOf([&](BSTR* t) { return list->GetItemTitle(1, t); }), L"Snow");
        EXPECT_EQ(list->GetCount(), 2);
        EXPECT_EQ(list->Unadvise(control.Get()), S_OK);
    });
}

// Compares two lists holding the same item, whose album is "Winter 79"; only one was made with a
// folder, so a difference in their answers comes from the folder.
TEST_F(ItemListTest, TheRowPictureIsTheCachedAlbumArtOfTheListsFolder)
{
    test_support::TemporaryFolder art{"lumaro-item-list-art"};
    const std::wstring folder = Utf8ToWide(art.Path()) + L"/";
    const std::vector<std::wstring> artists = {L"A"};
    std::wstring picture;
    // Finds nothing yet, but still fills in the path where the picture would be, which is where
    // the test then puts a file.
    ASSERT_FALSE(FolderArt::FindForFile(folder, artMusicAlbum, L"Winter 79", &artists, false, picture));
    // The stream does not create missing folders, so they have to exist before the file is opened.
    std::filesystem::create_directories(std::filesystem::path(picture).parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // lists look for it. Its content is no real image; only the path is compared.
    std::ofstream(WideToUtf8(picture)) << "jpeg";
    host->Run([&] {
        const ComPtr<ItemList> withFolder = MakeComObject<ItemList>(folder);
        const ComPtr<ItemList> without = MakeComObject<ItemList>();
        for (const ComPtr<ItemList>& list : {withFolder, without})
            list->Append(items[0].Get());
        EXPECT_EQ(TextOf([&](BSTR* t) { return withFolder->GetItemArt(0, t); }), picture);
        // Having no folder is not a failure: the result is S_OK with a null string, while an index
        // out of range gives E_INVALIDARG.
        EXPECT_EQ(TextOf([&](BSTR* t) { return without->GetItemArt(0, t); }), L"(null)");
        EXPECT_EQ(TextOf([&](BSTR* t) { return withFolder->GetItemArt(1, t); }, E_INVALIDARG), L"(null)");
    });
}

} // namespace
