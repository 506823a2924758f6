// Result items of other media servers on the network, in the suite's private network
// namespace with 127.0.0.1 admitted: the media server program of this system, whose
// library takes the edits and the deletion, and MiniDLNA, which refuses UpdateObject.
#include "ItemTestHelpers.h"
#include "LumaroDMS/DmsTestHelpers.h"
#include "LumaroDMS/EventTestHelpers.h"
#include "avvocab/UpnpSearchCriteria.h"
#include "medialib/didl/DidlLiteParse.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/microstack/WebHelpers.h"
#include "support/NetworkNamespace.h"
#include "upnp/control/ControlPointHelpers.h"
#include "upnp/control/MiniDlnaHelpers.h"
#include "upnp/control/RemoteServerEntry.h"
#include "upnp/soap/ContentDirectorySinkDefaults.h"
#include "upnp/soap/RecordingSinkHelpers.h"
#include "upnp/transport/UpnpAddressFilter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <optional>

#include <unistd.h>

using namespace item_test;
using dms_test::WaitUntil;

namespace {

// The single "*" entry asks the server for all properties. A narrower filter would leave elements
// out of the result, and the tests could not compare them afterwards.
UpnpFilterList Everything()
{
    return UpnpFilterList{std::vector<UpnpFilterEntry>{UpnpFilterEntry{L"*", L""}}};
}

// Keeps the objects of one Browse and its outcome.
class ObjectSink final : public ComObject<ContentDirectorySinkDefaults> {
public:
    // Takes the object over by moving it. The lock is there because results may arrive on another
    // thread than the one that waits.
    HRESULT OnResultObject(IUnknown*, std::unique_ptr<MediaObject>&& object) override
    {
        std::lock_guard hold(lock_);
        objects.push_back(std::move(object));
        return S_OK;
    }
    HRESULT OnBrowse(IUnknown*, ULONG, ULONG, ULONG) override { return Finish(S_OK); }
    HRESULT OnSearch(IUnknown*, ULONG, ULONG, ULONG) override { return Finish(S_OK); }
    HRESULT OnError(IUnknown*, HRESULT error) override { return Finish(error); }

    // The outcome, E_PENDING when none came in time.
    HRESULT Wait()
    {
        // The predicate is tested before the first sleep, so an outcome that came in before Wait
        // was called is not missed. E_PENDING serves as "no outcome yet" and is also what a
        // timeout returns.
        std::unique_lock hold(lock_);
        done_.wait_for(hold, std::chrono::seconds(20), [&] { return outcome_ != E_PENDING; });
        return outcome_;
    }

    // Read without the lock, and therefore only after Wait has returned an outcome.
    std::vector<std::unique_ptr<MediaObject>> objects;

private:
    // Browse, Search and errors all end here, so Wait needs to watch one value. The S_OK goes back
    // to the caller of the sink and says nothing about the outcome.
    HRESULT Finish(HRESULT outcome)
    {
        std::lock_guard hold(lock_);
        outcome_ = outcome;
        done_.notify_all();
        return S_OK;
    }

    std::mutex lock_;
    std::condition_variable done_;
    HRESULT outcome_ = E_PENDING;
};

// The one media server the control point finds, through its ContentDirectory client.
class FoundServer {
public:
    // Creates the control point, waits for one device to be reported, then attaches an entry to it
    // and asks that for its ContentDirectory. A step that fails leaves client null, which is what
    // the return value reports.
    bool Find()
    {
        if (FAILED(UpnpControlPoint::Create(running_.chain, &devices_, &controlPoint_)) || !devices_.WaitFor(1))
            return false;
        const std::string udn = devices_.All()[0].udn;
        // The device table is walked through OnChain, as is the shutdown in the destructor. The
        // lambda captures by reference and sets client, which is read right after, so the call has
        // to be complete when it returns.
        running_.OnChain([&] {
            for (const auto& [key, device] : controlPoint_->DeviceTableEntries()) {
                if (key != udn || !device)
                    continue;
                // Kept in a member, since the destructor has to disconnect it after the client is
                // let go.
                entry_ = RemoteServerEntry::Create();
                ComPtr<IUpnpServiceClient> slot;
                if (SUCCEEDED(entry_->Attach(device, false, device->modelName == "Lumaro DMS"))
                    && SUCCEEDED(entry_->GetService(usiContentDirectory, FALSE, &slot)) && slot)
                    slot.As(&client);
            }
        });
        return client != nullptr;
    }

    // Takes things down in reverse order of their making: the client, then the entry it came from,
    // then the control point, whose Shutdown runs on the chain. This must happen here, while
    // running_ is still alive; the members are destroyed only after this body.
    ~FoundServer()
    {
        client = nullptr;
        if (entry_)
            entry_->Disconnect();
        entry_ = nullptr;
        if (controlPoint_)
            running_.OnChain([&] { controlPoint_->Shutdown(); });
    }

    // The object's metadata; null when the server has none.
    std::unique_ptr<MediaObject> Browse(const std::wstring& objectId)
    {
        ComPtr<ObjectSink> sink = MakeComObject<ObjectSink>();
        // A request that cannot be sent, an error answer, a timeout and an empty result all come
        // back as null, so callers learn that there is no object but not why.
        if (FAILED(client->Browse(objectId, ubfBrowseMetadata, Everything(), {}, 0, 0, sink.Get(), nullptr))
            || FAILED(sink->Wait()) || sink->objects.empty())
            return nullptr;
        return std::move(sink->objects[0]);
    }

    ComPtr<IContentDirectoryClient> client;

private:
    // Before the chain, whose stop reports every device gone.
    control_test::RecordingDeviceSink devices_;
    web_test::RunningChain running_;
    std::shared_ptr<UpnpControlPoint> controlPoint_;
    ComPtr<RemoteServerEntry> entry_;
};

// Creates a track on the server, wraps the server's own copy in an item, edits it in one batch,
// and then follows both the edit and the deletion by browsing again.
TEST(RemoteItemTest, EditsAndDeletionReachTheMediaServerProgram)
{
    REQUIRE_PRIVATE_NETWORK();
    GetUpnpAddressFilter().Load();
    dms_test::DmsFolders folders;
    dms_test::DmsProgram program(folders);
    ASSERT_TRUE(program.Started());
    // The program has to report that its service runs before the search for it begins.
    ASSERT_TRUE(program.WaitForLog("Service started")) << program.Log();
    FoundServer server;
    ASSERT_TRUE(server.Find());

    // The new track needs a parent container, whose id is read from the program's data folder.
    gena_test::LibraryIds ids;
    ASSERT_TRUE(gena_test::ReadLibraryIds(folders.DataFolder(), ids));
    std::unique_ptr<MediaObject> made;
    // The id is left empty because the server assigns one on creation; the real id is taken from
    // the answer below.
    ASSERT_EQ(ParseDidlLiteObject(Didl(L"<item id=\"\" restricted=\"0\"><dc:title>Trio</dc:title>"
                                       L"<upnp:class>object.item.audioItem.musicTrack</upnp:class>"
                                       L"<upnp:artist>A1</upnp:artist><upnp:artist>A2</upnp:artist>"
                                       L"<upnp:artist>A3</upnp:artist><upnp:genre>Rock</upnp:genre></item>"),
                                  &made),
              S_OK);
    ComPtr<RecordingSink> created = MakeComObject<RecordingSink>();
    ASSERT_EQ(server.client->CreateObject(std::to_wstring(ids.allMediaId), std::move(made), created.Get()), S_OK);
    ASSERT_TRUE(created->WaitForOutcome());
    const std::wstring answer = created->Calls().back();
    // The recorded answer is "create " followed by the new id. The prefix is seven characters
    // long, hence substr(7): "create 42" would give "42".
    ASSERT_EQ(answer.rfind(L"create ", 0), 0u) << program.Log();
    const std::wstring objectId = answer.substr(7);

    // The item is made from what the server stored, not from the object sent, so it has the
    // assigned id and its current values are the server's. UpdateObject sends current values along
    // with new ones, and a server may refuse a pair whose current value does not match.
    std::unique_ptr<MediaObject> browsed = server.Browse(objectId);
    ASSERT_NE(browsed, nullptr);
    ComPtr<ISearchResultItem> item;
    ASSERT_EQ(BrowseItem::Create(nullptr, server.client.Get(), std::move(browsed), item.GetAddressOf()), S_OK);
    Bstr deviceId;
    ASSERT_EQ(item->GetDeviceId(&deviceId), S_OK);
    EXPECT_FALSE(deviceId.empty());

    // The title, genre, artist and class edits are gathered in the item and go out together with
    // the commit.
    ASSERT_EQ(item->ChangePropertyStringValue(Bstr(L"dc:title").Get(), Bstr(L"Trio 2").Get()), S_OK);
    ComPtr<ISearchResultProperties> genres;
    ASSERT_EQ(item->GetProperties(Bstr(L"upnp:genre").Get(), genres.GetAddressOf()), S_OK);
    ASSERT_EQ(genres->AddStringValue(Bstr(L"Pop").Get()), S_OK);
    ComPtr<ISearchResultProperties> artists;
    ASSERT_EQ(item->GetProperties(Bstr(L"upnp:artist").Get(), artists.GetAddressOf()), S_OK);
    // Positions count from zero, so this removes A2 and leaves A1 and A3.
    ASSERT_EQ(artists->Delete(1), S_OK);
    ASSERT_EQ(item->ChangePropertyStringValue(Bstr(L"upnp:class").Get(), Bstr(L"object.item.audioItem").Get()), S_OK);
    ASSERT_EQ(item->CommitPropertyChanges(), S_OK);

    std::unique_ptr<MediaObject> stored;
    // A successful commit does not prove that the server has stored the change yet, so the object
    // is browsed until the new title shows. The other edits travelled in the same update and are
    // checked on that same copy.
    ASSERT_TRUE(WaitUntil([&] {
        stored = server.Browse(objectId);
        return stored && stored->GetElementValue(L"dc:title", L"") == L"Trio 2";
    })) << program.Log();
    EXPECT_EQ(Values(*stored, L"upnp:artist"), L"A1,A3");
    EXPECT_EQ(Values(*stored, L"upnp:genre"), L"Rock,Pop");
    EXPECT_EQ(stored->upnpClass.GetText(), L"object.item.audioItem");
    // The commit changed the item's own object as well, without reading it back from the server.
    EXPECT_EQ(Values(ObjectOf(item.Get()), L"upnp:artist"), L"A1,A3");

    EXPECT_EQ(item->Destroy(), S_OK);
    // Deletion is followed the same way: the test polls until the server no longer gives an object
    // for the id.
    EXPECT_TRUE(WaitUntil([&] { return server.Browse(objectId) == nullptr; })) << program.Log();
    // The item itself stays as it was.
    Bstr title;
    ASSERT_EQ(item->GetTitle(&title), S_OK);
    EXPECT_EQ(title.view(), L"Trio 2");
}

// Shows that a refused update or deletion is not an error for the caller: both calls return S_OK,
// the item keeps its edited title, and the server keeps the original.
TEST(RemoteItemTest, MiniDlnaRefusingTheUpdateIsNoScriptError)
{
    REQUIRE_PRIVATE_NETWORK();
    if (access(control_test::MiniDlna, X_OK) != 0)
        GTEST_SKIP() << "no MiniDLNA";
    folder_test::IsolatedFolders folders;
    control_test::AllowLoopbackPeers();
    test_support::TemporaryFolder folder("lumaro-minidlna-item");
    ASSERT_TRUE(control_test::MakePeerFolder(folder, "Peer", {"Tune"}));
    control_test::MiniDlnaPeer peer(folder);
    ASSERT_TRUE(peer.Start());
    FoundServer server;
    ASSERT_TRUE(server.Find());

    // Its scan runs after it starts: search until the track is there.
    std::unique_ptr<MediaObject> track;
    // Each round uses a new sink, since a sink keeps its first outcome and its objects. The peer
    // folder holds one track, so the first hit is the one wanted.
    ASSERT_TRUE(WaitUntil([&] {
        ComPtr<ObjectSink> sink = MakeComObject<ObjectSink>();
        std::vector<SearchCriterion> criteria;
        if (FAILED(UpnpSearchCriteria::ParseText(L"upnp:class derivedfrom \"object.item.audioItem\"", criteria))
            || FAILED(server.client->Search(L"0", criteria, Everything(), {}, 0, 0, sink.Get(), nullptr))
            || FAILED(sink->Wait()) || sink->objects.empty())
            return false;
        track = std::move(sink->objects[0]);
        return true;
    }));
    // Copied out now, because the track is moved into the item two statements later and its id is
    // needed for the last browse.
    const std::wstring objectId = track->objectId.GetText();
    ComPtr<ISearchResultItem> item;
    ASSERT_EQ(BrowseItem::Create(nullptr, server.client.Get(), std::move(track), item.GetAddressOf()), S_OK);
    ASSERT_EQ(item->ChangePropertyStringValue(Bstr(L"dc:title").Get(), Bstr(L"Renamed").Get()), S_OK);
    // The return value covers the sending of the request; the server's refusal comes as the answer
    // to it and does not turn this into a failure.
    EXPECT_EQ(item->CommitPropertyChanges(), S_OK);
    EXPECT_EQ(item->Destroy(), S_OK);
    Bstr title;
    ASSERT_EQ(item->GetTitle(&title), S_OK);
    EXPECT_EQ(title.view(), L"Renamed");
    // The server kept its own title and the track.
    std::unique_ptr<MediaObject> served = server.Browse(objectId);
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(served->GetElementValue(L"dc:title", L""), L"Tune");
}

}
