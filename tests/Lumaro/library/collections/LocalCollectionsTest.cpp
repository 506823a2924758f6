// Searches and browses from the application object over its own library (the
// in-process server on the content-service fixture), on the UI-thread host.
#include "CollectionTestHelpers.h"
#include "Lumaro/library/AppTestHost.h"
#include "common/TextEncoders.h"
#include "medialib/store/PredefinedContainers.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/NetworkNamespace.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

using app_test::AppTestHost;
using collections_test::ISinkSecondFace;
using collections_test::RecordingListSink;
using collections_test::SourceTitles;

namespace {

using collections_test::AudioCriteria;
// A marker an out parameter keeps when nothing is written.
IDispatch* const Untouched = reinterpret_cast<IDispatch*>(0x10);

// The marker as a pointer of the wanted type. It may be compared but not called or released, as it
// points to no object.
template <class T>
T* UntouchedAs()
{
    return reinterpret_cast<T*>(Untouched);
}

// Starts an application object over the content library for each test. The helpers call into it
// through host->Run and bring the results back; the tests do the same when they touch its objects
// directly.
class LocalCollectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        library = &services_test::ContentLibrary::Get();
        host = std::make_unique<AppTestHost>(WideToUtf8(library->DataFolder()));
        ASSERT_EQ(S_OK, host->CreateResult());
        // Searches need a ready manager. It is asked with a wait of 0, so the repeating is left to
        // the host.
        ASSERT_TRUE(host->RunUntil([&] { return host->Object()->Manager()->WaitReady(0); }));
    }

    // Ends the host while the isolated folders still exist, before the fixture's members are
    // destroyed.
    void TearDown() override { host.reset(); }

    // Searches the library for every property, sorted by title ascending. The default completion
    // is an empty variant. `result` may already hold an object, which is released before the call
    // writes a new one.
    HRESULT Search(const wchar_t* criteria, bool async, ComPtr<ISearchResult>& result, VARIANT completion = {})
    {
        // Starts as a failure, so that a call that was not made cannot pass for a success.
        HRESULT hr = E_FAIL;
        host->Run([&] {
            hr = host->App()->Search(Bstr(criteria).Get(), Bstr(L"*").Get(), Bstr(L"+dc:title").Get(), VARIANT_FALSE,
                                     VARIANT_FALSE, async ? VARIANT_TRUE : VARIANT_FALSE, completion,
                                     result.ReleaseAndGetAddressOf());
        });
        return hr;
    }

    // Opens a container by ids; an empty device id means the application's own library, or the
    // list of servers when the container id is empty too. A null filter is passed on as a null
    // BSTR, which is not the same argument as an empty string.
    HRESULT GetContainer(const std::wstring& deviceId, const std::wstring& id, ComPtr<ISearchResultContainer>& out,
                         const wchar_t* filter = L"*")
    {
        HRESULT hr = E_FAIL;
        const Bstr filterText = filter ? Bstr(filter) : Bstr();
        host->Run([&] {
            hr = host->App()->GetContainer(Bstr(deviceId).Get(), Bstr(id).Get(), filterText.Get(), Bstr(L"").Get(),
                                           VARIANT_FALSE, out.ReleaseAndGetAddressOf());
        });
        return hr;
    }

    // The rows' values of one property, as a list control reads them.
    std::vector<std::wstring> Column(ISearchResultContainer* container, const wchar_t* property)
    {
        // One entry per row, empty where the row lacks the property, so two columns can be
        // compared row by row.
        std::vector<std::wstring> values;
        host->Run([&] {
            ComPtr<IListDataSource> source;
            container->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()));
            for (LONG i = 0; i < source->GetCount(); ++i) {
                Bstr value;
                source->GetItemProperty(i, property, L"", &value);
                values.emplace_back(value.view());
            }
        });
        return values;
    }

    // Puts the titles a direct library search returns into the order expected of the application's
    // result. The sort is stable, so titles that compare equal stay in the order the search gave.
    static std::vector<std::wstring> Sorted(std::vector<std::wstring> titles)
    {
        std::stable_sort(titles.begin(), titles.end(), [](const std::wstring& left, const std::wstring& right) {
            return CompareStringUserDefault(left, right) < 0;
        });
        return titles;
    }

    // Reads one string property and checks that the getter succeeded. It does not switch threads
    // itself, so it belongs inside a host->Run block.
    static std::wstring Text(const std::function<HRESULT(BSTR*)>& read)
    {
        Bstr text;
        EXPECT_EQ(S_OK, read(&text));
        return std::wstring(text.view());
    }

    // Declared before the host, so the folders are set up before it and removed after it.
    folder_test::IsolatedFolders folders;
    // Points to the shared library and does not own it.
    services_test::ContentLibrary* library = nullptr;
    std::unique_ptr<AppTestHost> host;
};

// Two levels are opened here: the list of servers, which has one row for the local library, and
// then that row's own root container.
TEST_F(LocalCollectionsTest, TheRootListsTheLibraryAsAStorageSystemThatOpensItsRoot)
{
    ComPtr<ISearchResultContainer> root;
    ASSERT_EQ(S_OK, GetContainer(L"", L"", root));
    host->Run([&] {
        EXPECT_EQ(L"Root", Text([&](BSTR* t) { return root->GetTitle(t); }));
        EXPECT_EQ(L"", Text([&](BSTR* t) { return root->GetId(t); }));
        LONG count = 0;
        root->get_Count(&count);
        ASSERT_EQ(1, count);
        ComPtr<IListDataSource> source;
        ASSERT_EQ(S_OK, root->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())));
        Bstr property;
        source->GetItemProperty(0, L"upnp:class", L"", &property);
        EXPECT_EQ(L"object.container.storageSystem", property.view());
        LONG current = 0;
        source->GetCurrentIndex(&current);
        EXPECT_EQ(-2, current);

        ComPtr<IBrowseItem> server;
        ASSERT_EQ(S_OK, root->get_Item(0, server.GetAddressOf()));
        const std::wstring name = Text([&](BSTR* t) { return server->GetTitle(t); });
        EXPECT_EQ(name, SourceTitles(source.Get())[0]);
        // The row's class is object.container.storageSystem. object.container.storage is a prefix
        // of that text but ends in the middle of a name, so it does not count as a base class.
        for (auto [asked, derived] : {std::pair{L"object.container", VARIANT_TRUE},
                                      {L"object.container.storage", VARIANT_FALSE},
                                      {L"object.container.storageSystem", VARIANT_TRUE}}) {
            VARIANT_BOOL answer = VARIANT_FALSE;
            EXPECT_EQ(S_OK, server->IsDerivedFromClass(Bstr(asked).Get(), &answer));
            EXPECT_EQ(derived, answer) << asked;
        }
        // An index past the end answers S_OK and writes nothing. Callers have to set the pointer
        // beforehand and test it, because the result code does not tell them.
        IBrowseItem* past = UntouchedAs<IBrowseItem>();
        EXPECT_EQ(S_OK, root->get_Item(1, &past));
        EXPECT_EQ(UntouchedAs<IBrowseItem>(), past);

        ComPtr<ISearchResultContainer> opened;
        ASSERT_EQ(S_OK, server->GetContainer(Bstr(L"*").Get(), Bstr(L"").Get(), VARIANT_FALSE, opened.GetAddressOf()));
        // "0" is the id UPnP gives a server's root container; its parent is given as empty here.
        EXPECT_EQ(L"0", Text([&](BSTR* t) { return opened->GetId(t); }));
        EXPECT_EQ(L"", Text([&](BSTR* t) { return opened->GetParentId(t); }));
        EXPECT_EQ(name, Text([&](BSTR* t) { return opened->GetTitle(t); }));
        EXPECT_EQ(name, Text([&](BSTR* t) { return opened->GetDeviceName(t); }));
        EXPECT_EQ(Text([&](BSTR* t) { return server->GetDeviceId(t); }),
                  Text([&](BSTR* t) { return opened->GetDeviceId(t); }));
        opened->get_Count(&count);
        EXPECT_GT(count, 0);
        EXPECT_EQ(S_OK, root->Disconnect());
        // A second Disconnect is harmless and also answers S_OK.
        EXPECT_EQ(S_OK, root->Disconnect());
    });
}

// Without the asynchronous flag the result is complete when Search returns, so count, total and
// rows can be compared at once with a direct search of the library.
TEST_F(LocalCollectionsTest, ASynchronousSearchReturnsTheSortedMatchesAndServesListControls)
{
    const std::vector<std::wstring> expected = Sorted(services_test::SearchLibrary(AudioCriteria).Titles());
    ComPtr<ISearchResult> result;
    ASSERT_EQ(S_OK, Search(AudioCriteria, false, result));
    host->Run([&] {
        LONG count = 0;
        LONG total = 0;
        result->get_Count(&count);
        result->get_total(&total);
        EXPECT_EQ(static_cast<LONG>(expected.size()), count);
        EXPECT_EQ(count, total);
        ComPtr<IListDataSource> source;
        ASSERT_EQ(S_OK, result->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())));
        EXPECT_EQ(expected, SourceTitles(source.Get()));
        EXPECT_EQ(expected[0], Text([&](BSTR* t) { return result->GetItemTitle(0, t); }));

        ComPtr<ISearchResultItem> item;
        // The title is matched with its case: "Snow" is found, while "snow" below answers S_OK and
        // leaves the pointer alone.
        EXPECT_EQ(S_OK, result->GetItemByTitle(Bstr(L"Snow").Get(), item.GetAddressOf()));
        EXPECT_TRUE(item);
        ISearchResultItem* none = UntouchedAs<ISearchResultItem>();
        EXPECT_EQ(S_OK, result->GetItemByTitle(Bstr(L"snow").Get(), &none));
        // The valid indexes end at count - 1, so this asks one past the last row. The same marker
        // serves both misses.
        EXPECT_EQ(S_OK, result->get_Item(count, &none));
        EXPECT_EQ(UntouchedAs<ISearchResultItem>(), none);

        LONG value = 0;
        EXPECT_EQ(S_OK, source->GetCurrentIndex(&value));
        EXPECT_EQ(-2, value);
        EXPECT_EQ(E_NOTIMPL, source->SetCurrentIndex(0));
        // Nothing is left to load after a synchronous search.
        EXPECT_EQ(S_OK, source->IsLoading(&value));
        EXPECT_EQ(0, value);
        Bstr res;
        EXPECT_EQ(S_OK, source->GetItemRes(0, &res));
        EXPECT_FALSE(res.empty());
        Bstr past;
        EXPECT_EQ(S_OK, source->GetItemTitle(count, &past));
        // Past the end the title is a null BSTR, again with S_OK.
        EXPECT_FALSE(past.Get());

        ComPtr<IListDataSink> items;
        ASSERT_EQ(S_OK, result->QueryInterface(IListDataSink::Iid, reinterpret_cast<void**>(items.GetAddressOf())));
        EXPECT_EQ(count, items->GetCount());
        // `item` still holds the row found by title, so that one is released before the pointer is
        // written again.
        EXPECT_EQ(S_OK, items->GetItem(0, item.ReleaseAndGetAddressOf()));
        EXPECT_TRUE(item);

        // While a control follows the result, the request holds it; another interface
        // of the same sink object takes it off.
        auto references = [&] {
            // The pair leaves the count as it was; Release returns it, which makes the current
            // number of references readable.
            result->AddRef();
            return result->Release();
        };
        const ULONG before = references();
        ComPtr<RecordingListSink> sink = MakeComObject<RecordingListSink>(source.Get());
        EXPECT_EQ(S_OK, source->Advise(sink.Get()));
        // Advising a sink costs the result exactly one reference, and taking the sink off gives it
        // back. A control that forgets to unadvise would keep the result alive.
        EXPECT_EQ(before + 1, references());
        // The cast passes the second interface's address where an IItemData is expected. The call
        // can work only if the sink is identified through QueryInterface, which every COM
        // interface has in the same place, and not by comparing addresses.
        EXPECT_EQ(S_OK, source->Unadvise(reinterpret_cast<IItemData*>(static_cast<ISinkSecondFace*>(sink.Get()))));
        EXPECT_EQ(before, references());
        EXPECT_EQ(S_OK, result->Disconnect());
        EXPECT_EQ(S_OK, result->Disconnect());
    });
}

// The search returns with no rows. They arrive later one at a time, and the sink's record has to
// match the sorted list from first to last.
TEST_F(LocalCollectionsTest, AnAsynchronousSearchFillsRowByRowAndCompletesOnce)
{
    const std::vector<std::wstring> expected = Sorted(services_test::SearchLibrary(AudioCriteria).Titles());
    ComPtr<ISearchResult> result;
    ComPtr<RecordingListSink> sink;
    Variant completion;
    completion.vt = VT_DISPATCH;
    completion.pdispVal = host->App();
    // The variant releases its object when it is cleared, so it needs a reference of its own.
    completion.pdispVal->AddRef();
    host->Run([&] {
        ASSERT_EQ(S_OK,
                  host->App()->Search(Bstr(AudioCriteria).Get(), Bstr(L"*").Get(), Bstr(L"+dc:title").Get(),
                                      VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE, completion, result.GetAddressOf()));
        LONG count = -1;
        result->get_Count(&count);
        EXPECT_EQ(0, count);
        ComPtr<IListDataSource> source;
        result->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()));
        sink = MakeComObject<RecordingListSink>(source.Get());
        // Advised in the same block that starts the search, while the count is still 0, so that
        // the sink also hears of row 0.
        source->Advise(sink.Get());
    });
    // Waits for the frame's record of the query's end; by then each row must have been reported.
    ASSERT_TRUE(host->RunUntil([&] { return host->frame->sink->Count("EndQuery context") == 1; }));
    std::vector<std::wstring> inserted;
    // Rows come in their final order, each inserted behind the one before: "inserted 0" with the
    // first title, "inserted 1" with the second, and so on.
    for (std::size_t i = 0; i < expected.size(); ++i)
        inserted.push_back(L"inserted " + std::to_wstring(i) + L" " + expected[i]);
    host->Run([&] {
        EXPECT_EQ(inserted, sink->calls);
        ComPtr<IListDataSource> source;
        result->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()));
        source->Unadvise(sink.Get());
        // Released inside the block, as the result was created there, and before TearDown ends the
        // host.
        result.Reset();
    });
    EXPECT_EQ(1, host->frame->sink->Count("BeginQuery"));
}

// Covers single objects by id and by search, then one folder opened in two ways, and last a track
// that cannot be opened.
TEST_F(LocalCollectionsTest, BrowsesOfSingleObjectsAndOfAFolderOfTheLibrary)
{
    // The library numbers its objects, while the application takes ids as text.
    const std::wstring snow = std::to_wstring(library->Id(L"Snow"));
    const std::wstring songs = std::to_wstring(library->Id(L"Songs"));
    host->Run([&] {
        ComPtr<ISearchResultItem> item;
        EXPECT_EQ(S_OK,
                  host->App()->BrowseItem(Bstr(L"").Get(), Bstr(snow).Get(), Bstr(L"*").Get(), item.GetAddressOf()));
        EXPECT_TRUE(item);
        // Shared by the calls below: an unknown server and a search without a match both answer
        // S_OK and leave it untouched.
        ISearchResultItem* none = UntouchedAs<ISearchResultItem>();
        EXPECT_EQ(S_OK,
                  host->App()->BrowseItem(Bstr(L"no-such-server").Get(), Bstr(snow).Get(), Bstr(L"*").Get(), &none));
        EXPECT_EQ(S_OK, host->App()->SearchLocalItem(Bstr(L"dc:title = \"No such title\"").Get(), &none));
        EXPECT_EQ(UntouchedAs<ISearchResultItem>(), none);
        EXPECT_EQ(S_OK, host->App()->SearchLocalItem(Bstr(L"dc:title = \"Snow\"").Get(), &none));
        // Has to stop the test on a miss, since the next line would call Release through the
        // marker.
        ASSERT_NE(UntouchedAs<ISearchResultItem>(), none);
        none->Release();
    });

    // The folder opened by ids and as an item: the same header, under "All Media".
    const std::wstring allMedia = std::to_wstring(library->Predefined(PredefinedAllMedia));
    ComPtr<ISearchResultContainer> byIds;
    ASSERT_EQ(S_OK, GetContainer(L"", songs, byIds));
    host->Run([&] {
        ComPtr<ISearchResultItem> item;
        ASSERT_EQ(S_OK,
                  host->App()->BrowseItem(Bstr(L"").Get(), Bstr(songs).Get(), Bstr(L"*").Get(), item.GetAddressOf()));
        ComPtr<ISearchResultContainer> asItem;
        ASSERT_EQ(S_OK, item->GetContainer(Bstr(L"*").Get(), Bstr(L"").Get(), VARIANT_FALSE, asItem.GetAddressOf()));
        // Both ways have to lead to the same folder with the same header, down to the device id.
        for (ISearchResultContainer* folder : {byIds.Get(), asItem.Get()}) {
            EXPECT_EQ(songs, Text([&](BSTR* t) { return folder->GetId(t); }));
            EXPECT_EQ(allMedia, Text([&](BSTR* t) { return folder->GetParentId(t); }));
            EXPECT_EQ(L"Songs", Text([&](BSTR* t) { return folder->GetTitle(t); }));
            EXPECT_FALSE(Text([&](BSTR* t) { return folder->GetDeviceName(t); }).empty());
            EXPECT_EQ(Text([&](BSTR* t) { return item->GetDeviceId(t); }),
                      Text([&](BSTR* t) { return folder->GetDeviceId(t); }));
            VARIANT_BOOL under = VARIANT_FALSE;
            folder->IsUnderAllMedia(&under);
            EXPECT_EQ(VARIANT_TRUE, under);
            LONG count = 0;
            folder->get_Count(&count);
            // The folder's count has to equal the number of children the server reports for it.
            EXPECT_EQ(static_cast<LONG>(services_test::BrowseChildren(songs).total), count);
        }
        ComPtr<IListDataSource> source;
        byIds->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()));
        Bstr sortValue;
        EXPECT_EQ(S_OK, source->GetItemSortValue(0, 0, &sortValue));
        // The call succeeds, but there is no text for this row: the BSTR stays null.
        EXPECT_FALSE(sortValue.Get());

        // A track is no container: nothing is opened.
        ASSERT_EQ(S_OK,
                  host->App()->BrowseItem(Bstr(L"").Get(), Bstr(snow).Get(), Bstr(L"*").Get(),
                                          item.ReleaseAndGetAddressOf()));
        ISearchResultContainer* none = UntouchedAs<ISearchResultContainer>();
        // `snow` is a track, so this succeeds without writing a container.
        EXPECT_EQ(S_OK, item->GetContainer(Bstr(L"*").Get(), Bstr(L"").Get(), VARIANT_FALSE, &none));
        EXPECT_EQ(UntouchedAs<ISearchResultContainer>(), none);
    });
}

// The filter travels to the server as a list of properties: the rows carry only those.
TEST_F(LocalCollectionsTest, AFilterListLimitsThePropertiesTheServerSends)
{
    const std::wstring songs = std::to_wstring(library->Id(L"Songs"));
    ComPtr<ISearchResultContainer> all;
    ComPtr<ISearchResultContainer> filtered;
    ASSERT_EQ(S_OK, GetContainer(L"", songs, all));
    ASSERT_EQ(S_OK, GetContainer(L"", songs, filtered, L"dc:title,res@duration"));
    const std::vector<std::wstring> albums = Column(all.Get(), L"upnp:album");
    // Makes sure that the unfiltered rows do carry albums; without one, the comparison below would
    // prove nothing.
    EXPECT_NE(albums.end(), std::find(albums.begin(), albums.end(), L"Winter 79"));
    // upnp:album is not in the filter, so each value must be empty. The expected list has one
    // empty text per unfiltered row, which also shows that the filter drops properties and not
    // rows.
    EXPECT_EQ(std::vector<std::wstring>(albums.size()), Column(filtered.Get(), L"upnp:album"));
    EXPECT_EQ(Column(all.Get(), L"dc:title"), Column(filtered.Get(), L"dc:title"));
    ComPtr<ISearchResultContainer> none;
    // An empty device id is accepted, but a null filter is refused.
    EXPECT_EQ(E_INVALIDARG, GetContainer(L"", songs, none, nullptr));
}

// Destroying the item and telling the result are two steps, and the row leaves later, after the
// server has been asked again. That is why the test polls the titles instead of reading them once.
TEST_F(LocalCollectionsTest, ADestroyedItemLeavesTheResultWithTheServersNextAnswer)
{
    ComPtr<ISearchResult> result;
    ASSERT_EQ(S_OK, Search(AudioCriteria, false, result));
    ComPtr<IListDataSource> source;
    ComPtr<RecordingListSink> sink;
    host->Run([&] {
        result->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()));
        sink = MakeComObject<RecordingListSink>(source.Get());
        source->Advise(sink.Get());
        ComPtr<ISearchResultItem> gate;
        ASSERT_EQ(S_OK, result->GetItemByTitle(Bstr(L"Gate").Get(), gate.GetAddressOf()));
        ASSERT_EQ(S_OK, gate->Destroy());
        // Tells the result that one of its items was destroyed, which starts the refresh.
        EXPECT_EQ(S_OK, result->OnDestroyItem(gate.Get()));
    });
    ASSERT_TRUE(host->RunUntil([&] {
        const std::vector<std::wstring> titles = SourceTitles(source.Get());
        return std::find(titles.begin(), titles.end(), L"Gate") == titles.end();
    }));
    host->Run([&] {
        // Looks just for the kind of call: the title in the record is whatever the source gives at
        // that index during the notification.
        EXPECT_NE(sink->calls.end(), std::find_if(sink->calls.begin(), sink->calls.end(), [](const std::wstring& call) {
                      return call.starts_with(L"removed ");
                  }));
        source->Unadvise(sink.Get());
        result->Disconnect();
        // After Disconnect nothing is refreshed any more.
        ComPtr<ISearchResultItem> snow;
        result->GetItemByTitle(Bstr(L"Snow").Get(), snow.GetAddressOf());
        // Snow was not destroyed. The call still answers S_OK on a disconnected result.
        EXPECT_EQ(S_OK, result->OnDestroyItem(snow.Get()));
        result.Reset();
    });
}

// Runs the same search from a script. The rows are counted once by walking the enumerator and once
// through Count, and both have to equal the library's total; the list of servers is read as "Root"
// with 1 row. With a total of 12 the answer would be "12/12 Root 1".
TEST_F(LocalCollectionsTest, ScriptsEnumerateEveryRow)
{
    ASSERT_EQ(S_OK,
              host->LoadScript(L"function walk() {"
                               L"  var r = lumaro.Search('upnp:class derivedfrom \"object.item.audioItem\"',"
                               L"                        '*', '+dc:title', false, false, false, null);"
                               L"  var n = 0;"
                               L"  for (var e = new Enumerator(r); !e.atEnd(); e.moveNext()) n++;"
                               L"  var servers = lumaro.GetContainer('', '', '*', '', false);"
                               L"  r.Disconnect(); servers.Disconnect();"
                               L"  return n + '/' + r.Count + ' ' + servers.GetTitle() + ' ' + servers.Count;"
                               L"}"));
    const std::wstring expected = std::to_wstring(services_test::SearchLibrary(AudioCriteria).total);
    Variant answer = host->CallScript(L"walk");
    // A script that failed gives no string, so its first error is printed to show why.
    ASSERT_EQ(VT_BSTR, answer.vt) << (host->ScriptErrors().empty() ? L"" : host->ScriptErrors()[0]);
    EXPECT_EQ(expected + L"/" + expected + L" Root 1", BstrView(answer.bstrVal));
}

}
