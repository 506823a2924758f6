// Result items of the program's own library, through the application object on its UI
// thread: the path getters, edits committed through the in-process server and read back
// from the store, and metadata-change callbacks of a script.
#include "ItemTestHelpers.h"
#include "Lumaro/library/AppTestHost.h"
#include "Lumaro/library/items/StoredObject.h"
#include "common/MediaFileTypes.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/com/ComIdentity.h"
#include "platform/text/Utf.h"
#include "support/NetworkNamespace.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>

using namespace item_test;
using services_test::ContentLibrary;

namespace {

// The origin an item gives through its item source.
ComPtr<IUpnpServiceClient> ObjectSource(ISearchResultItem* item)
{
    // QueryInterface and GetObject hand out through the address of a ComPtr, so both references
    // are released when the pointers go. The object pointer is taken only because GetObject fills
    // two results. An item without an origin still answers S_OK and gives a null result here,
    // which PathGetters relies on.
    ComPtr<IItemSource> source;
    EXPECT_EQ(item->QueryInterface(IItemSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())), S_OK);
    MediaObject* object = nullptr;
    ComPtr<IUpnpServiceClient> origin;
    EXPECT_EQ(source->GetObject(&object, origin.GetAddressOf()), S_OK);
    return origin;
}

// Work is split between two threads. Items are created, edited and released inside host->Run, on
// the UI thread, while the test thread checks their effect by loading objects anew from its own
// store. A plain pointer from LocalItem can be carried from one Run call to the next because the
// items vector holds a reference until TearDown.
class ResultItemLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        library = &ContentLibrary::Get();
        // The file types the play items are made by.
        const std::string suffixes = WideToUtf8(library->DataFolder()) + "Suffixes.xml";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before MediaFileTypes::Init reads it.
        std::ofstream(suffixes) << "<Suffixes><s name=\"mp3\" type=\"audio\" mime=\"audio/mpeg\""
                                   " prot=\"http-get:*:audio/mpeg:*\"/></Suffixes>";
        MediaFileTypes::Init(Utf8ToWide(suffixes), L"");
        host = std::make_unique<app_test::AppTestHost>(WideToUtf8(library->DataFolder()));
        ASSERT_EQ(host->CreateResult(), S_OK);
        // The application object becomes ready once its library has started.
        ASSERT_TRUE(host->RunUntil([&] {
            // Starts false on each attempt, so a call to IsReady that sets nothing counts as not
            // ready and the wait goes on.
            VARIANT_BOOL ready = VARIANT_FALSE;
            host->App()->IsReady(&ready);
            return ready != VARIANT_FALSE;
        }));
    }

    // Runs even when SetUp stopped early, so host may still be null here.
    void TearDown() override
    {
        // Items hold the application object: they go on its thread, before it.
        if (host)
            host->Run([&] { items.clear(); });
    }

    // The stored object, read on the test thread's own store.
    std::unique_ptr<MediaObject> Stored(std::int64_t id)
    {
        // A failed load is only recorded as a test failure and the caller still gets the pointer.
        // Callers dereference it at once, so they first wait with WaitStored for the object they
        // need.
        std::unique_ptr<MediaObject> object;
        EXPECT_EQ(LoadStoredObject(library->Store(), id, &object), S_OK);
        return object;
    }

    // Waits until the stored object passes the test.
    bool WaitStored(std::int64_t id, const std::function<bool(const MediaObject&)>& test)
    {
        // Each attempt loads a new copy, since an object loaded earlier would not show later
        // changes. A failed load counts as "not yet", and as it is checked first, the test
        // function is not called for it.
        return manager_test::PumpUntil([&] {
            std::unique_ptr<MediaObject> object;
            return SUCCEEDED(LoadStoredObject(library->Store(), id, &object)) && test(*object);
        });
    }

    // On the UI thread: an item over the stored object, bound to the in-process server.
    ISearchResultItem* LocalItem(std::int64_t id)
    {
        // The client fetched here becomes the item's origin, the server its commits go to. The
        // object comes from the scripting store, not from library->Store(), which belongs to the
        // test thread.
        ComPtr<IUpnpServiceClient> client;
        EXPECT_EQ(host->Object()->Manager()->GetLocalContentDirectory(client.GetAddressOf()), S_OK);
        std::unique_ptr<MediaObject> object;
        EXPECT_EQ(LoadStoredObject(*GetMediaStore(kScriptingStoreIndex), id, &object), S_OK);
        // The slot is made first so that Create can write the reference straight into it. The
        // returned pointer is borrowed: it stays good when the vector grows, as only the ComPtr
        // moves and not the item, and it ends with items.clear() in TearDown.
        items.emplace_back();
        EXPECT_EQ(BrowseItem::Create(host->Object(), client.Get(), std::move(object), items.back().GetAddressOf()),
                  S_OK);
        return items.back().Get();
    }

    // Borrowed from ContentLibrary::Get(); the fixture does not delete it.
    ContentLibrary* library = nullptr;
    std::unique_ptr<app_test::AppTestHost> host;
    // Declared after host, so it is also destroyed before it.
    std::vector<ComPtr<ISearchResultItem>> items;
};

TEST_F(ResultItemLibraryTest, EditsReachTheStoreThroughTheInProcessServer)
{
    // Three artists let the deletion of the middle one show that the right index went and the
    // order of the others held.
    const std::int64_t trio =
        library_test::Import(library->Store(), library->Id(L"Songs"), false, L"object.item.audioItem.musicTrack",
                             {{L"dc:title", L"Trio"},
                              {L"upnp:artist", L"A1"},
                              {L"upnp:artist", L"A2"},
                              {L"upnp:artist", L"A3"},
                              {L"upnp:genre", L"Rock"}});
    ASSERT_GT(trio, 0);
    ISearchResultItem* item = nullptr;
    // A failed ASSERT inside the lambda leaves only the lambda, not the test. The commit would
    // then be skipped, and the wait for the new title below would fail.
    host->Run([&] {
        item = LocalItem(trio);
        VARIANT_BOOL local = VARIANT_FALSE;
        EXPECT_EQ(item->IsLocal(&local), S_OK);
        EXPECT_EQ(local, VARIANT_TRUE);
        EXPECT_EQ(item->ChangePropertyStringValue(Bstr(L"dc:title").Get(), Bstr(L"Trio 2").Get()), S_OK);
        ComPtr<ISearchResultProperties> genres;
        ASSERT_EQ(item->GetProperties(Bstr(L"upnp:genre").Get(), genres.GetAddressOf()), S_OK);
        EXPECT_EQ(genres->AddStringValue(Bstr(L"Pop").Get()), S_OK);
        ComPtr<ISearchResultProperties> artists;
        ASSERT_EQ(item->GetProperties(Bstr(L"upnp:artist").Get(), artists.GetAddressOf()), S_OK);
        // The index counts from zero among the values of this property: of A1, A2, A3, index 1 is
        // A2, which leaves A1,A3.
        EXPECT_EQ(artists->Delete(1), S_OK);
        EXPECT_EQ(item->ChangePropertyStringValue(Bstr(L"upnp:class").Get(), Bstr(L"object.item.audioItem").Get()),
                  S_OK);
        EXPECT_EQ(item->CommitPropertyChanges(), S_OK);
    });
    // The new title is the sign that the commit has arrived. The other edits belong to the same
    // commit and are checked afterwards on one fresh load.
    ASSERT_TRUE(WaitStored(
        trio, [](const MediaObject& object) { return object.GetElementValue(L"dc:title", L"") == L"Trio 2"; }));
    std::unique_ptr<MediaObject> stored = Stored(trio);
    EXPECT_EQ(Values(*stored, L"upnp:artist"), L"A1,A3");
    EXPECT_EQ(Values(*stored, L"upnp:genre"), L"Rock,Pop");
    EXPECT_EQ(stored->upnpClass.GetText(), L"object.item.audioItem");
    // The class lives in its own member, upnpClass, so the edit must not leave a second copy among
    // the general elements.
    EXPECT_EQ(Values(*stored, L"upnp:class"), L"");
    // After the commit the item's own object must agree with the stored one. For upnp:class the
    // loop compares two empty lists, which is why upnpClass is compared separately below.
    host->Run([&] {
        const MediaObject& own = ObjectOf(item);
        for (const wchar_t* name : {L"dc:title", L"upnp:artist", L"upnp:genre", L"upnp:class"})
            EXPECT_EQ(Values(own, name), Values(*stored, name)) << name;
        EXPECT_EQ(own.upnpClass.GetText(), L"object.item.audioItem");
    });
}

TEST_F(ResultItemLibraryTest, DescValuesReachTheStore)
{
    const std::int64_t bells = library->Id(L"Bells");
    host->Run([&] {
        ISearchResultItem* item = LocalItem(bells);
        Bstr id(L"note");
        Bstr ns(L"urn:lumaro-test");
        // The null second argument matches the empty string given to FindDesc below. The value is
        // passed as a whole desc element, but only its text, abc, ends up in the store.
        EXPECT_EQ(item->ChangePropertyDescValue(id.Get(), nullptr, ns.Get(), Bstr(L"<desc>abc</desc>").Get()), S_OK);
        EXPECT_EQ(item->CommitPropertyChanges(), S_OK);
    });
    ASSERT_TRUE(WaitStored(
        bells, [](const MediaObject& object) { return object.FindDesc(L"note", L"", L"urn:lumaro-test") != nullptr; }));
    EXPECT_EQ(Stored(bells)->FindDesc(L"note", L"", L"urn:lumaro-test")->value.GetText(), L"abc");
}

TEST_F(ResultItemLibraryTest, PathGetters)
{
    const std::wstring snowPath = Utf8ToWide(library->MediaPath("snow.mp3"));
    host->Run([&] {
        ComPtr<ISearchResultItem> byPath;
        ASSERT_EQ(host->App()->GetObjectByPath(Bstr(snowPath).Get(), byPath.GetAddressOf()), S_OK);
        ASSERT_NE(byPath, nullptr);
        Bstr id;
        ASSERT_EQ(byPath->GetId(&id), S_OK);
        // The item's id is the store's numeric id written in decimal.
        EXPECT_EQ(id.view(), std::to_wstring(library->Id(L"Snow")));
        // No origin: a commit changes only the item's object.
        EXPECT_EQ(byPath->ChangePropertyStringValue(Bstr(L"dc:title").Get(), Bstr(L"Local").Get()), S_OK);
        EXPECT_EQ(byPath->CommitPropertyChanges(), S_OK);
        Bstr title;
        ASSERT_EQ(byPath->GetTitle(&title), S_OK);
        EXPECT_EQ(title.view(), L"Local");

        // An unknown path is no error: the call returns S_OK and leaves the out pointer as it was.
        // A caller must therefore set the pointer to null beforehand to tell "not found" from
        // "found". Only a null path is refused.
        ISearchResultItem* untouched = byPath.Get();
        EXPECT_EQ(host->App()->GetObjectByPath(Bstr(L"/nowhere/none.mp3").Get(), &untouched), S_OK);
        EXPECT_EQ(untouched, byPath.Get());
        EXPECT_EQ(host->App()->GetObjectByPath(nullptr, &untouched), E_INVALIDARG);

        ComPtr<ISearchResultItem> remote;
        ASSERT_EQ(host->App()->GetPlayItemFromPath(Bstr(L"http://127.0.0.1:9/tune.mp3").Get(), remote.GetAddressOf()),
                  S_OK);
        VARIANT_BOOL local = VARIANT_TRUE;
        EXPECT_EQ(remote->IsLocal(&local), S_OK);
        EXPECT_EQ(local, VARIANT_TRUE);

        ComPtr<ISearchResultItem> played;
        ASSERT_EQ(host->App()->GetPlayItemFromPath(Bstr(snowPath).Get(), played.GetAddressOf()), S_OK);
        // Reset because the variable still holds true from the check before; the true expected
        // next must come from this call.
        local = VARIANT_FALSE;
        EXPECT_EQ(played->IsLocal(&local), S_OK);
        EXPECT_EQ(local, VARIANT_TRUE);
        // Its edits and deletion go to the library's own server.
        ComPtr<IUpnpServiceClient> libraryServer;
        ASSERT_EQ(host->Object()->Manager()->GetLocalContentDirectory(libraryServer.GetAddressOf()), S_OK);
        // Compared by COM identity, because two interface pointers to one object need not be
        // equal.
        EXPECT_TRUE(IsSameObject(ObjectSource(played.Get()).Get(), libraryServer.Get()));
        // An item made from a web address has no server behind it, although IsLocal answers true
        // for it as well.
        EXPECT_EQ(ObjectSource(remote.Get()), nullptr);
        // The extra references keep the three items past the end of this lambda; TearDown drops
        // them on the UI thread.
        items.push_back(byPath);
        items.push_back(remote);
        items.push_back(played);
    });
}

TEST_F(ResultItemLibraryTest, ScriptCallbacksRunOnTheUiThread)
{
    // Both functions pass the same onChange function object, so the unadvise call can be matched
    // to the earlier advise. The counter lives in the script and is read through count().
    ASSERT_EQ(host->LoadScript(L"var calls = 0;\n"
                               L"function onChange() { calls++; }\n"
                               L"function advise(i) { i.AdviseMetaDataChange(onChange); }\n"
                               L"function unadvise(i) { i.UnadviseMetaDataChange(onChange); }\n"
                               L"function count() { return calls; }\n"),
              S_OK);
    // Declared outside the lambda because the worker thread notifies through it later.
    ComPtr<IItemSource> source;
    Variant argument;
    host->Run([&] {
        ISearchResultItem* item = LocalItem(library->Id(L"Gate"));
        argument = Variant(static_cast<IDispatch*>(item));
        ASSERT_EQ(item->QueryInterface(IItemSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())), S_OK);
        // The player is asked to fill the item's metadata, with the item's source.
        EXPECT_EQ(item->UpdateMetaData(), S_OK);
    });
    ASSERT_EQ(host->player->MetadataRequests().size(), 1u);
    EXPECT_TRUE(IsSameObject(host->player->MetadataRequests()[0].Get(), source.Get()));
    // The sinks run in a call posted to the UI thread; a call the test posts after it runs
    // after them. (A sent call, as Run makes, would overtake the posted one.)
    auto notifyFromWorker = [&] {
        // The join makes sure NotifyChanged has returned, so its posted call is already queued
        // when the marker below is posted.
        std::thread worker([&] { EXPECT_EQ(source->NotifyChanged(), S_OK); });
        worker.join();
        // Shared with the posted call, so the flag still exists if this function returns early
        // while the call is waiting in the queue.
        const auto ran = std::make_shared<bool>(false);
        ASSERT_EQ(host->Object()->PostToUiThread([ran] { *ran = true; }), S_OK);
        ASSERT_TRUE(host->RunUntil([ran] { return *ran; }));
    };
    auto calls = [&] {
        Variant count = host->CallScript(L"count");
        // A script number may arrive in another variant type; after the conversion lVal is the
        // member that holds it.
        EXPECT_EQ(count.ChangeType(VT_I4), S_OK);
        return count.lVal;
    };

    host->CallScript(L"advise", {argument});
    notifyFromWorker();
    EXPECT_EQ(calls(), 1);

    host->CallScript(L"unadvise", {argument});
    notifyFromWorker();
    EXPECT_EQ(calls(), 1);

    // The count goes from 1 to 2. Two advises less one unadvise leave one callback: had the
    // unadvise removed both, the count would stay at 1, and had it removed none, it would be 3.
    host->CallScript(L"advise", {argument});
    host->CallScript(L"advise", {argument});
    host->CallScript(L"unadvise", {argument});
    notifyFromWorker();
    EXPECT_EQ(calls(), 2);
    EXPECT_TRUE(host->ScriptErrors().empty());
    // Both hold references to the item, and as locals they would otherwise be released on the test
    // thread when the test ends.
    host->Run([&] {
        source.Reset();
        argument = Variant();
    });
}

}
