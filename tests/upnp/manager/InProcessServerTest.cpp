// The in-process media server over the fixture library, reached through the manager's
// first entry: its identity, its ContentDirectory and ConnectionManager clients, its
// change reports on the device chain's clock, its local resource service, and that it
// opens no socket.
#include "LumaroDMS/DmsTestHelpers.h"
#include "common/ComputerName.h"
#include "common/SystemQueries.h"
#include "idl/ConnectionManagerClient.h"
#include "idl/LocalResourceClient.h"
#include "medialib/store/ImportTestHelpers.h"
#include "platform/com/ComIdentity.h"
#include "platform/kernel/Thread.h"
#include "platform/text/Utf.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"
#include "support/NetworkNamespace.h"
#include "upnp/ServerIdentity.h"
#include "upnp/UpnpTagValues.h"
#include "upnp/manager/ManagerTestHelpers.h"
#include "upnp/manager/UpnpManager.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace manager_test;
using services_test::ContentLibrary;

namespace {

// Retitles the object of the given id from "Gate" to "Gate Two" in the library of the
// given data folder.
const test_support::ChildBody kRetitleGate("retitle-gate", [](const test_support::ChildArguments& folderAndId) {
    // Takes the data folder in UTF-8 and the object id in decimal. The folder has to end in a
    // separator, since the database name is appended to it directly.
    if (folderAndId.size() != 2)
        return ChildFailed;
    const std::wstring dataFolder = Utf8ToWide(folderAndId[0]);
    std::unique_ptr<MediaStore> store;
    UpnpTagValueList current;
    UpnpTagValueList replacement;
    if (FAILED(MediaStore::Create(&store))
        || FAILED(store->Open(dataFolder + L"MediaLibrary.db", dataFolder, GetDatabaseLcid(), 5000, false))
        || FAILED(UpnpTagValues::Parse(L"<dc:title>Gate</dc:title>", current))
        || FAILED(UpnpTagValues::Parse(L"<dc:title>Gate Two</dc:title>", replacement)))
        return ChildFailed;
    // The old and the new element go in as matching arrays of length 1. They hold plain pointers,
    // so current and replacement keep the ownership and have to live through the UpdateObject
    // call.
    MediaElement* currents[] = {current[0].get()};
    MediaElement* replacements[] = {replacement[0].get()};
    std::int64_t target = std::stoll(folderAndId[1]);
    return SUCCEEDED(store->UpdateObject(&target, nullptr, true, false, currents, replacements, 1)) ? ChildOk
                                                                                                    : ChildFailed;
});

// Records each outcome with the thread it came on.
class ThreadSink final : public ComObject<IContentDirectorySink> {
public:
    HRESULT OnError(IUnknown*, HRESULT error) override { return Note(L"error " + std::to_wstring(error)); }
    HRESULT OnBrowse(IUnknown*, ULONG total, ULONG, ULONG) override
    {
        return Note(L"browse " + std::to_wstring(total));
    }
    HRESULT OnSortCapabilities(IUnknown*, BOOL, const std::wstring*, ULONG) override { return Note(L"sort"); }
    HRESULT OnSearchCapabilities(IUnknown*, BOOL, const std::wstring*, ULONG) override { return Note(L"caps"); }
    HRESULT OnSystemUpdateID(IUnknown*, ULONG) override { return Note(L"id"); }
    HRESULT OnSearch(IUnknown*, ULONG total, ULONG, ULONG) override
    {
        return Note(L"search " + std::to_wstring(total));
    }
    // Counts the object without calling Note, because an outcome here would end WaitForOutcome
    // before the action is done. Nothing is moved out of the parameter, so the object stays with
    // the caller.
    HRESULT OnResultObject(IUnknown*, std::unique_ptr<MediaObject>&&) override
    {
        std::lock_guard hold(lock_);
        ++objects;
        threads.insert(GetCurrentThreadId());
        return S_OK;
    }
    HRESULT OnCreateObject(IUnknown*, const std::wstring& id, std::unique_ptr<MediaObject>&&) override
    {
        return Note(L"create " + id);
    }
    HRESULT OnDestroyObject(IUnknown*) override { return Note(L"destroy"); }
    HRESULT OnUpdateObject(IUnknown*) override { return Note(L"update"); }
    HRESULT OnImportResource(IUnknown*, ULONG) override { return Note(L"import"); }
    HRESULT OnExportResource(IUnknown*, ULONG) override { return Note(L"export"); }
    HRESULT OnStopTransferResource(IUnknown*) override { return Note(L"stop"); }
    HRESULT OnTransferProgress(IUnknown*, UpnpTransferStatus, LONGLONG, LONGLONG) override { return Note(L"progress"); }
    HRESULT OnDeleteResource(IUnknown*) override { return Note(L"delete"); }
    HRESULT OnCreateReference(IUnknown*, const std::wstring&) override { return Note(L"reference"); }

    // Returns a copy made under the lock, so a test can poll while the device chain writes. Empty
    // means that no outcome has come yet, as each line passed to Note has some text.
    std::wstring Outcome()
    {
        std::lock_guard hold(lock_);
        return outcome;
    }

    // The tests read the fields below directly, without the lock, after Outcome has shown that the
    // action has ended.
    std::mutex lock_;
    std::size_t objects = 0;
    // The value of objects at the latest outcome. If objects is larger afterwards, a result object
    // came later than the outcome that should have closed the list.
    std::size_t objectsBeforeOutcome = 0;
    std::wstring outcome;
    std::set<DWORD> threads;

private:
    // Takes the snapshot under the same lock that guards the counting, so it is exact. A second
    // outcome would overwrite the first.
    HRESULT Note(std::wstring line)
    {
        std::lock_guard hold(lock_);
        objectsBeforeOutcome = objects;
        outcome = std::move(line);
        threads.insert(GetCurrentThreadId());
        return S_OK;
    }
};

// Counts change events instead of keeping their content. The counters are atomic because the test
// thread polls them while events may arrive on another thread.
class RecordingReceiver final : public ComObject<IContentDirectoryEvents> {
public:
    HRESULT SystemUpdateID(IContentDirectoryClient*, ULONG) override
    {
        ++systemUpdates;
        return S_OK;
    }
    HRESULT ContainerUpdateIDs(IContentDirectoryClient*, const ContainerUpdatePair*, ULONG count) override
    {
        // An empty list names no changed container, so it does not count as an update.
        if (count > 0)
            ++containerUpdates;
        return S_OK;
    }
    HRESULT TransferIDs(IContentDirectoryClient*, const ULONG*, ULONG) override { return S_OK; }

    std::atomic<int> systemUpdates{0};
    std::atomic<int> containerUpdates{0};
};

// Keeps the latest transfer outcome as text. The lock lets the test poll Outcome while the sink is
// called on another thread, and an empty text means that the transfer is still running.
class RecordingTransfer final : public ComObject<IResourceTransferSink> {
public:
    HRESULT OnError(IUnknown*, HRESULT result) override { return Note(L"error " + std::to_wstring(result)); }
    HRESULT ResourceCopied(IUnknown*) override { return Note(L"copied"); }
    HRESULT ResourceMoved(IUnknown*) override { return Note(L"moved"); }
    HRESULT ResourceStreamReady(IUnknown*, IStream* stream, const std::wstring&) override
    {
        // Notes just whether a stream came; no reference is kept, so the stream cannot be used
        // through this sink afterwards.
        return Note(stream ? L"stream" : L"no stream");
    }
    std::wstring Outcome()
    {
        std::lock_guard hold(lock_);
        return outcome_;
    }

private:
    HRESULT Note(std::wstring line)
    {
        std::lock_guard hold(lock_);
        outcome_ = std::move(line);
        return S_OK;
    }
    std::mutex lock_;
    std::wstring outcome_;
};

// Listening TCP sockets and bound UDP sockets of the namespace.
std::size_t BoundSockets()
{
    std::size_t count = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/udp"}) {
        std::ifstream file(table);
        std::string line;
        // The first line holds the column titles. In the UDP table, where the state is not
        // checked, it would be counted as a socket.
        std::getline(file, line);
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            // The columns are separated by blanks, and the state is the fourth, in hexadecimal.
            fields >> slot >> local >> remote >> state;
            // TCP LISTEN is 0A; UDP sockets are counted whatever their state.
            if (std::string(table).ends_with("udp") || state == "0A")
                ++count;
        }
    }
    return count;
}

// Gives each test a started manager with the in-process server, the server's entry and its
// ContentDirectory client. The manager is handed the address of clock, so clock is declared before
// it and destroyed after it. The library comes from ContentLibrary::Get and is not owned here.
class InProcessServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        library = &ContentLibrary::Get();
        // Set before Start, so that the server comes up with the UDN that the identity test
        // expects.
        ASSERT_TRUE(dms_test::SetMachineString(ServerUdnSetting, OwnUdn));
        ASSERT_EQ(S_OK, UpnpManager::CreateInstance(&manager));
        // Also needed before Start: with this clock the device chain's time moves when a test
        // calls Advance, not by itself.
        manager->SetSeams({false, nullptr, &clock});
        // The true asks for the in-process server; the last test passes false to get a manager
        // without it.
        manager->Start(library->DataFolder(), true);
        ASSERT_TRUE(manager->WaitReady(20000));
        // An empty UDN stands for the first entry, which here is the in-process server.
        ASSERT_EQ(S_OK, manager->FindServerByUdn(L"", entry.GetAddressOf()));
        ComPtr<IUpnpServiceClient> service;
        ASSERT_EQ(S_OK, entry->GetService(usiContentDirectory, TRUE, service.GetAddressOf()));
        // GetService returns the general service interface, so the ContentDirectory one is asked
        // for by its Iid. QueryInterface hands out a reference of its own, which directory then
        // releases.
        ASSERT_EQ(
            S_OK,
            service->QueryInterface(IContentDirectoryClient::Iid, reinterpret_cast<void**>(directory.GetAddressOf())));
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp ended early or the test has reset the manager, and the
        // pointer is null in both cases.
        if (manager)
            manager->Stop();
    }

    // An error ends the wait as well as a success, so callers have to check the text of the
    // outcome.
    bool WaitForOutcome(ThreadSink& sink)
    {
        return PumpUntil([&] { return !sink.Outcome().empty(); });
    }

    dms_test::DmsFolders folders;
    ContentLibrary* library = nullptr;
    ManualClock clock;
    std::unique_ptr<UpnpManager> manager;
    ComPtr<IMediaServerEntry> entry;
    ComPtr<IContentDirectoryClient> directory;
};
}

TEST_F(InProcessServerTest, TheFirstEntryCarriesTheServersIdentity)
{
    EXPECT_EQ(Utf8ToWide(GetComputerName() + FriendlyNameSuffix), Text(*entry, &IMediaServerEntry::GetFriendlyName));
    EXPECT_EQ(OwnUdn, Text(*entry, &IMediaServerEntry::GetUdn));
    EXPECT_EQ(L"Kelo", Text(*entry, &IMediaServerEntry::GetManufacturer));
    EXPECT_EQ(L"Lumaro DMS", Text(*entry, &IMediaServerEntry::GetModelName));
    EXPECT_EQ(L"Lumaro 4.0", Text(*entry, &IMediaServerEntry::GetModelNumber));
    BOOL flag = FALSE;
    EXPECT_EQ(S_OK, entry->IsOnThisMachine(&flag));
    EXPECT_TRUE(flag);
    ComPtr<IUpnpServiceClient> local;
    ASSERT_EQ(S_OK, manager->GetLocalContentDirectory(local.GetAddressOf()));
    // The two pointers have different interface types, and the interfaces of one COM object may
    // differ in address, so the objects are compared by identity.
    EXPECT_TRUE(IsSameObject(local.Get(), directory.Get()));
    // Slots 3 and 4 stay empty.
    ComPtr<IUpnpServiceClient> none;
    // A service that is not there is reported as S_OK with a null pointer, so the result code
    // alone does not tell whether there is something to call.
    EXPECT_EQ(S_OK, entry->GetService(usiAVTransport, TRUE, none.GetAddressOf()));
    EXPECT_FALSE(none);
}

TEST_F(InProcessServerTest, BrowseSearchAndCreateAnswerOnTheDeviceChain)
{
    ComPtr<ThreadSink> browse = MakeComObject<ThreadSink>();
    ASSERT_EQ(S_OK, directory->Browse(L"0", ubfBrowseDirectChildren, {}, {}, 0, 0, browse.Get(), nullptr));
    ASSERT_TRUE(WaitForOutcome(*browse));
    EXPECT_TRUE(browse->Outcome().starts_with(L"browse ")) << browse->Outcome();
    // At least one object must have come before the outcome, and the next check makes sure that
    // none came after it.
    EXPECT_GT(browse->objectsBeforeOutcome, 0u);
    EXPECT_EQ(browse->objects, browse->objectsBeforeOutcome);
    // A set with one element: the objects and the outcome all arrived on the device chain's
    // thread.
    EXPECT_EQ(std::set<DWORD>{manager->DeviceChainThreadId()}, browse->threads);

    ComPtr<ThreadSink> search = MakeComObject<ThreadSink>();
    // The criterion reads as upnp:album equal to "Nameless", which three objects of the fixture
    // library meet.
    std::vector<SearchCriterion> criteria{{L"upnp:album", L"", L"Nameless", usoEqual, -1}};
    ASSERT_EQ(S_OK, directory->Search(L"0", criteria, {}, {}, 0, 0, search.Get(), nullptr));
    ASSERT_TRUE(WaitForOutcome(*search));
    EXPECT_EQ(L"search 3", search->Outcome());
    // The start and the count are both 0, which asks for the whole result, so the three reported
    // in the total must also have been delivered.
    EXPECT_EQ(3u, search->objectsBeforeOutcome);
    EXPECT_EQ(std::set<DWORD>{manager->DeviceChainThreadId()}, search->threads);

    ComPtr<ThreadSink> create = MakeComObject<ThreadSink>();
    std::vector<std::unique_ptr<MediaElement>> elements;
    elements.push_back(import_test::MakeElement(L"dc:title", L"Made Here"));
    // The new item goes under the "Songs" container. Its elements are moved into the object, and
    // the object is passed on as a temporary, so the test keeps neither.
    ASSERT_EQ(S_OK,
              directory->CreateObject(std::to_wstring(library->Id(L"Songs")),
                                      import_test::MakeObject(false, L"object.item", std::move(elements)),
                                      create.Get()));
    ASSERT_TRUE(WaitForOutcome(*create));
    // Looks the object up in the library by its title instead of relying on the answer. The title
    // has to occur once there, and the id found has to be the one that the sink was given.
    const services_test::Listing made = services_test::SearchLibrary(L"dc:title = \"Made Here\"");
    ASSERT_EQ(1u, made.objects.size());
    EXPECT_EQ(L"create " + made.objects[0]->objectId.GetText(), create->Outcome());
}

TEST_F(InProcessServerTest, ProtocolInfoComesThroughTheConnectionManager)
{
    ComPtr<IUpnpServiceClient> service;
    ASSERT_EQ(S_OK, entry->GetService(usiConnectionManager, TRUE, service.GetAddressOf()));
    ComPtr<IConnectionManagerClient> connections;
    ASSERT_EQ(
        S_OK,
        service->QueryInterface(IConnectionManagerClient::Iid, reinterpret_cast<void**>(connections.GetAddressOf())));
    ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    ASSERT_EQ(S_OK, connections->GetProtocolInfo(sink.Get()));
    ASSERT_TRUE(PumpUntil([&] { return sink->Outcomes() > 0; }));
    // The wait ends at the first outcome; this makes sure that it was also the sink's single call.
    ASSERT_EQ(1u, sink->Calls().size());
    EXPECT_TRUE(sink->Calls()[0].starts_with(L"protocol-info")) << sink->Calls()[0];
}

TEST_F(InProcessServerTest, AnotherProcessesEditReachesTheReceiversOnTheTick)
{
    ComPtr<RecordingReceiver> receiver = MakeComObject<RecordingReceiver>();
    ASSERT_EQ(S_OK, directory->AddEventReceiver(receiver.Get()));
    // Run returns the child's result, so the edit is finished before the clock is moved for the
    // first time.
    ASSERT_EQ(ChildOk, kRetitleGate.Run({WideToUtf8(library->DataFolder()), std::to_string(library->Id(L"Gate"))}));
    int ticks = 0;
    // The condition itself drives the clock: each check moves it by one tick and then looks at
    // both counters. Without the Advance the device chain would never reach the moment at which it
    // looks for changes.
    EXPECT_TRUE(PumpUntil([&] {
        clock.Advance(InProcessDevice::TickMilliseconds);
        ++ticks;
        return receiver->systemUpdates > 0 && receiver->containerUpdates > 0;
    }));
    // Each advance makes at most one tick, and the changes are checked every tenth.
    EXPECT_GE(ticks, 10);
    directory->RemoveEventReceiver(receiver.Get());
}

TEST_F(InProcessServerTest, LocalResourcesAreCopiedMovedAndOpened)
{
    ComPtr<IUpnpServiceClient> service;
    ASSERT_EQ(S_OK, entry->GetService(usiLocalResource, TRUE, service.GetAddressOf()));
    ComPtr<ILocalResourceClient> resources;
    ASSERT_EQ(S_OK,
              service->QueryInterface(ILocalResourceClient::Iid, reinterpret_cast<void**>(resources.GetAddressOf())));
    const std::wstring folder = Utf8ToWide(folders.DataFolder());
    // The stream is a temporary and closes at the end of the statement, so the text is in the file
    // before the copy starts.
    std::ofstream(WideToUtf8(folder + L"source.txt")) << "payload";

    // Starts one transfer with a fresh sink and pumps until it has an outcome. The start itself
    // has to return S_OK, even for a transfer that fails later.
    const auto run = [&](const std::function<HRESULT(IResourceTransferSink*)>& start) {
        ComPtr<RecordingTransfer> sink = MakeComObject<RecordingTransfer>();
        EXPECT_EQ(S_OK, start(sink.Get()));
        EXPECT_TRUE(PumpUntil([&] { return !sink->Outcome().empty(); }));
        return sink->Outcome();
    };
    // The steps build on one another: the copy made here is the file that is moved next, and the
    // moved file is the one that is opened.
    EXPECT_EQ(L"copied", run([&](IResourceTransferSink* sink) {
                  return resources->CopyResource(folder + L"source.txt", folder + L"copy.txt", sink, nullptr);
              }));
    EXPECT_EQ(L"moved", run([&](IResourceTransferSink* sink) {
                  return resources->MoveResource(folder + L"copy.txt", folder + L"moved.txt", sink, nullptr);
              }));
    EXPECT_EQ(L"stream", run([&](IResourceTransferSink* sink) {
                  return resources->OpenResourceStream(folder + L"moved.txt", nullptr, FALSE, sink, nullptr);
              }));
    // A missing source is not refused by the call itself; the failure reaches the sink as an error
    // outcome.
    EXPECT_TRUE(run([&](IResourceTransferSink* sink) {
                    return resources->CopyResource(folder + L"missing.txt", folder + L"other.txt", sink, nullptr);
                }).starts_with(L"error "));
}

TEST_F(InProcessServerTest, StopReleasesQueuedActionsUnrunAndOpensNoSocket)
{
    // Counted while the in-process server runs, to be compared with a manager without it at the
    // end.
    const std::size_t withLocal = BoundSockets();
    std::vector<ComPtr<ThreadSink>> sinks;
    // Nothing is pumped between these calls, so Stop can find browses still in the queue. How many
    // of them ran first depends on timing, which is why the sinks are not checked.
    for (int i = 0; i < 50; ++i) {
        sinks.push_back(MakeComObject<ThreadSink>());
        ASSERT_EQ(S_OK, directory->Browse(L"0", ubfBrowseDirectChildren, {}, {}, 0, 0, sinks.back().Get(), nullptr));
    }
    EXPECT_EQ(S_OK, manager->Stop());
    // Detached with the entry: nothing more is queued.
    ComPtr<ThreadSink> late = MakeComObject<ThreadSink>();
    // The test's own reference keeps the client alive after Stop, so the call can still be made,
    // and it has to fail at once instead of leaving the sink waiting.
    EXPECT_EQ(E_FAIL, directory->Browse(L"0", ubfBrowseDirectChildren, {}, {}, 0, 0, late.Get(), nullptr));
    // The first manager has to be gone before the second one starts, or its sockets would be in
    // the second count too. It also leaves TearDown with a null pointer.
    manager.reset();

    std::unique_ptr<UpnpManager> remoteOnly;
    ASSERT_EQ(S_OK, UpnpManager::CreateInstance(&remoteOnly));
    remoteOnly->Start(library->DataFolder(), false);
    ASSERT_TRUE(remoteOnly->WaitReady(20000));
    // Equal counts mean that the in-process server added no listening TCP socket and no bound UDP
    // socket to those the manager has without it.
    EXPECT_EQ(withLocal, BoundSockets());
    remoteOnly->Stop();
}
