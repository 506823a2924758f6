// The real media server as the remote server of the control point: found by SSDP,
// filled into a server entry, edited through its ContentDirectory client and followed
// through its events. The whole suite runs in a private network namespace with
// 127.0.0.1 admitted on both sides.
#include "DmsTestHelpers.h"
#include "EventTestHelpers.h"

#include "idl/ContentDirectoryClient.h"
#include "medialib/didl/DidlLiteParse.h"
#include "platform/microstack/WebHelpers.h"
#include "support/NetworkNamespace.h"
#include "upnp/UpnpTagValues.h"
#include "upnp/control/ControlPointHelpers.h"
#include "upnp/control/RemoteServerEntry.h"
#include "upnp/gena/EventRecorders.h"
#include "upnp/soap/RecordingSinkHelpers.h"
#include "upnp/transport/UpnpAddressFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using dms_test::WaitUntil;
using gena_test::RecordingEventReceiver;

UpnpFilterList Everything()
{
    return UpnpFilterList{std::vector<UpnpFilterEntry>{UpnpFilterEntry{L"*", L""}}};
}

// Turns a title into the parsed element form that UpdateObject takes, or null when parsing yields
// nothing. The title is inserted unescaped, so it must not contain XML markup characters.
std::unique_ptr<MediaElement> Title(const std::wstring& title)
{
    UpnpTagValueList list;
    UpnpTagValues::Parse(L"<dc:title>" + title + L"</dc:title>", list);
    return list.empty() ? nullptr : std::move(list[0]);
}

// Starts the server program and follows one path to it: device report, device record, server
// entry, ContentDirectory client. Each test begins with a connected client_ and a registered
// receiver_. Work on the control point's device records goes through OnChain.
class RemoteServerProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        // Loaded before the control point exists, so discovery already runs under the filter.
        GetUpnpAddressFilter().Load();
        program_.emplace(folders_);
        ASSERT_TRUE(program_->Started());
        // Puts discovery behind the server's start; on failure the program's log is printed.
        ASSERT_TRUE(program_->WaitForLog("Service started")) << program_->Log();
        ASSERT_EQ(UpnpControlPoint::Create(running_.chain, &devices_, &controlPoint_), S_OK);
        // Guarantees that All()[0] exists when its udn is read next.
        ASSERT_TRUE(devices_.WaitFor(1));
        const std::string udn = devices_.All()[0].udn;
        // The lambda captures locals by reference and the lines after it use its results, so it
        // has to be finished when OnChain returns.
        running_.OnChain([&] {
            UpnpDevice* device = nullptr;
            for (const auto& [key, record] : controlPoint_->DeviceTableEntries())
                if (key == udn)
                    device = record;
            if (!device)
                return;
            service_ = device->FindService(RemoteServerEntry::ContentDirectoryType);
            entry_ = RemoteServerEntry::Create();
            // A failed ASSERT leaves only the lambda, as does the return for a missing device.
            // client_ is then still null, and the ASSERT_TRUE(client_) further down is what ends
            // SetUp.
            ASSERT_EQ(entry_->Attach(device, false, device->modelName == "Lumaro DMS"), S_OK);
            ComPtr<IUpnpServiceClient> slot;
            if (SUCCEEDED(entry_->GetService(usiContentDirectory, FALSE, &slot)) && slot)
                slot.As(&client_);
            if (client_)
                client_->AddEventReceiver(receiver_.Get());
        });
        ASSERT_TRUE(client_);
        BOOL own = FALSE;
        entry_->IsOwnServerModel(&own);
        EXPECT_TRUE(own);
    }

    // Also runs after a SetUp that stopped halfway and after a test that released the members
    // itself, hence the null checks. The client is released before its entry is disconnected, and
    // the control point is shut down last, while the chain still runs.
    void TearDown() override
    {
        client_ = nullptr;
        if (entry_)
            entry_->Disconnect();
        entry_ = nullptr;
        if (controlPoint_)
            running_.OnChain([&] { controlPoint_->Shutdown(); });
    }

    // The titles a Browse of the container's children delivers.
    std::vector<std::wstring> Titles(const std::wstring& container)
    {
        ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
        if (FAILED(client_->Browse(container, ubfBrowseDirectChildren, Everything(), {}, 0, 0, sink.Get(), nullptr))
            || !sink->WaitForOutcome())
            return {L"(no answer)"};
        return sink->Titles();
    }

    // "All Media" of the server's library, the container the item goes into.
    std::wstring Container()
    {
        gena_test::LibraryIds ids;
        return gena_test::ReadLibraryIds(folders_.DataFolder(), ids) ? std::to_wstring(ids.allMediaId) : L"";
    }

    // A Browse without an answer yields the single title "(no answer)" and so counts as not
    // listed.
    bool Lists(const std::wstring& title)
    {
        const std::vector<std::wstring> titles = Titles(Container());
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    }

    // Declared first and therefore destroyed last, after the program that works in these folders.
    dms_test::DmsFolders folders_;
    std::optional<dms_test::DmsProgram> program_;
    // Before the chain, whose stop reports every device gone.
    control_test::RecordingDeviceSink devices_;
    web_test::RunningChain running_;
    std::shared_ptr<UpnpControlPoint> controlPoint_;
    ComPtr<RemoteServerEntry> entry_;
    ComPtr<IContentDirectoryClient> client_;
    // Borrowed from the device found in SetUp, not owned; use it only while that device is
    // present.
    UpnpService* service_ = nullptr;
    ComPtr<RecordingEventReceiver> receiver_ = MakeComObject<RecordingEventReceiver>();
};

TEST_F(RemoteServerProgramTest, ALibraryChangeReachesTheReceiverThroughTheSubscription)
{
    // An empty id means there is no subscription yet. Importing before that could change the
    // library while the server has nobody to notify.
    ASSERT_TRUE(WaitUntil([&] { return !controlPoint_->SubscriptionId(service_).empty(); }));
    ASSERT_TRUE(gena_test::ImportContainers(folders_.DataFolder(), 1));
    bool system = false;
    bool containers = false;
    EXPECT_TRUE(WaitUntil(
        [&] {
            // The two kinds of line may arrive in different rounds, so the flags keep what earlier
            // rounds saw. rfind with position 0 tests for a prefix.
            for (const std::wstring& line : receiver_->Take()) {
                system = system || line.rfind(L"system ", 0) == 0;
                containers = containers || line.rfind(L"containers ", 0) == 0;
            }
            return system && containers;
        },
        std::chrono::seconds(30)));
}

TEST_F(RemoteServerProgramTest, CreateBrowseUpdateAndDestroyAnItem)
{
    std::unique_ptr<MediaObject> item;
    ASSERT_EQ(ParseDidlLiteObject(L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                                  L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                                  L"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\"><item id=\"\" "
                                  L"restricted=\"0\"><dc:title>Mix</dc:title>"
                                  L"<upnp:class>object.item.playlistItem</upnp:class></item></DIDL-Lite>",
                                  &item),
              S_OK);
    ComPtr<RecordingSink> created = MakeComObject<RecordingSink>();
    ASSERT_EQ(client_->CreateObject(Container(), std::move(item), created.Get()), S_OK);
    ASSERT_TRUE(created->WaitForOutcome());
    const std::wstring answer = created->Calls().back();
    ASSERT_EQ(answer.rfind(L"create ", 0), 0u) << program_->Log();
    // "create " has 7 characters, so "create 42" gives "42". The prefix check above also keeps
    // substr within the string.
    const std::wstring objectId = answer.substr(7);
    EXPECT_FALSE(objectId.empty());
    EXPECT_TRUE(Lists(L"Mix"));

    // Current and new values are paired by position: entry 0 replaces "Mix" with "Mixed". The
    // current value has to match what the server holds, as UpdateObject requires in UPnP.
    std::unique_ptr<MediaElement> current[] = {Title(L"Mix")};
    std::unique_ptr<MediaElement> replacement[] = {Title(L"Mixed")};
    ComPtr<RecordingSink> updated = MakeComObject<RecordingSink>();
    ASSERT_EQ(client_->UpdateObject(objectId, current, replacement, 1, updated.Get()), S_OK);
    ASSERT_TRUE(updated->WaitForOutcome());
    EXPECT_EQ(updated->Calls().back(), L"update");
    EXPECT_TRUE(Lists(L"Mixed"));

    ComPtr<RecordingSink> destroyed = MakeComObject<RecordingSink>();
    ASSERT_EQ(client_->DestroyObject(objectId, destroyed.Get()), S_OK);
    ASSERT_TRUE(destroyed->WaitForOutcome());
    EXPECT_EQ(destroyed->Calls().back(), L"destroy");
    EXPECT_FALSE(Lists(L"Mixed"));
}

TEST_F(RemoteServerProgramTest, AServerStoppedAfterDisconnectLeavesNoDeviceTree)
{
    // Dropping the client and the entry first leaves the fixture without references of its own
    // that could keep the device alive. TearDown then has only the control point to shut down.
    client_ = nullptr;
    entry_->Disconnect();
    entry_ = nullptr;
    EXPECT_EQ(program_->Stop(), 0);
    // The first report was the arrival awaited in SetUp; the second, at index 1, is the departure.
    ASSERT_TRUE(devices_.WaitFor(2));
    EXPECT_FALSE(devices_.All()[1].added);
    std::size_t live = 1;
    // The tree need not be gone at the moment of the report, so the count is read again on the
    // chain until it is 0.
    EXPECT_TRUE(WaitUntil([&] {
        running_.OnChain([&] { live = controlPoint_->LiveRootCount(); });
        return live == 0;
    }));
}

} // namespace
