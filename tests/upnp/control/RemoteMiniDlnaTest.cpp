/*
 * Drives a real MiniDLNA process through discovery, naming, browsing, searching, eventing, a
 * refused edit and its departure. The steps run as one straight sequence in a child process, where
 * each failing step returns its own number and the test prints that number. Later steps lean on
 * earlier ones: the server entry needs the discovered device, the service clients need the filled
 * entry, and the subscription checks use a service record picked up while attaching. Device
 * records are touched on the chain's thread, and the sequence ends by releasing its references
 * before it counts what is still alive.
 */
#include "ControlPointHelpers.h"
#include "MiniDlnaHelpers.h"

#include "avvocab/UpnpSearchCriteria.h"
#include "idl/ConnectionManagerClient.h"
#include "idl/ContentDirectoryClient.h"
#include "medialib/didl/DidlLiteParse.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/NetworkNamespace.h"
#include "upnp/control/RemoteServerEntry.h"
#include "upnp/soap/RecordingSinkHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <unistd.h>

// MiniDLNA reached through its server entry and the two service clients, in a private
// network namespace where loopback is on the allow-list.
namespace {

using control_test::WaitUntil;

// Needs more than ASCII on its way through the peer's settings, its description and the wide
// conversion: ë takes two bytes in UTF-8 and ☃ takes three, so a byte-wise copy into wide
// characters would not compare equal.
constexpr const char* FriendlyName = "Pëer ☃";
// The folder also holds a file titled "Other", so the title term has to select exactly one of the
// two files.
constexpr const wchar_t* AudioWithTitle =
    L"upnp:class derivedfrom \"object.item.audioItem\" and dc:title contains \"Tëst\"";

// Takes over the BSTR: the characters are copied before the string is freed, and a null one
// becomes an empty text.
std::wstring Text(BSTR text)
{
    std::wstring copy = text ? std::wstring(text) : std::wstring();
    SysFreeString(text);
    return copy;
}

UpnpFilterList Everything()
{
    // The single "*" entry asks for the full set of properties.
    return UpnpFilterList{std::vector<UpnpFilterEntry>{UpnpFilterEntry{L"*", L""}}};
}

using control_test::Criteria;

// Searches until the peer's scan has found the titled MP3 (it scans after it starts).
bool FindsTheTitledMp3(IContentDirectoryClient& client)
{
    // Each attempt gets a fresh sink, so titles from an earlier answer cannot count towards a
    // later one. The rfind call with position 0 is a prefix test: the last call must be a search
    // result, not an error.
    return WaitUntil([&] {
        ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
        return SUCCEEDED(client.Search(L"0", Criteria(AudioWithTitle), Everything(), {}, 0, 0, sink.Get(), nullptr))
            && sink->WaitForOutcome() && sink->Titles() == std::vector<std::wstring>{L"Tëst"}
        && sink->Calls().back().rfind(L"search ", 0) == 0;
    });
}

int UseMiniDlna()
{
    folder_test::IsolatedFolders folders;
    control_test::AllowLoopbackPeers();
    test_support::TemporaryFolder folder("lumaro-minidlna-entry");
    // From here on each failing step returns a different number, 3 to 16, which is how the parent
    // learns where the sequence ended.
    if (!control_test::MakePeerFolder(folder, FriendlyName, {"Tëst", "Other"}))
        return 3;
    control_test::MiniDlnaPeer peer(folder);
    if (!peer.Start())
        return 4;
    // The sink outlives the chain, whose stop reports every device gone.
    control_test::RecordingDeviceSink devices;
    web_test::RunningChain running;
    std::shared_ptr<UpnpControlPoint> controlPoint;
    if (FAILED(UpnpControlPoint::Create(running.chain, &devices, &controlPoint)) || !devices.WaitFor(1))
        return 5;

    // Filled on the chain, where the control point's records live.
    const std::string udn = devices.All()[0].udn;
    ComPtr<RemoteServerEntry> entry = RemoteServerEntry::Create();
    std::string modelName;
    // Borrowed from the device's record, so it is used for the subscription checks only while the
    // peer is still running.
    UpnpService* contentDirectory = nullptr;
    running.OnChain([&] {
        UpnpDevice* device = nullptr;
        for (const auto& [key, record] : controlPoint->DeviceTableEntries())
            if (key == udn)
                device = record;
        // Leaving early keeps modelName empty, and the name check after this block turns that into
        // step 6.
        if (!device || FAILED(entry->Attach(device, false, false)))
            return;
        modelName = device->modelName;
        contentDirectory = device->FindService(RemoteServerEntry::ContentDirectoryType);
    });
    BSTR text = nullptr;
    // The comma expression runs the getter first and then hands the freshly filled pointer to
    // Text, which frees it. That is how one variable serves three getters without leaking.
    if (Text((entry->GetFriendlyName(&text), text)) != Utf8ToWide(FriendlyName)
        || Text((entry->GetUdn(&text), text)) != Utf8ToWide(udn) || modelName.empty()
        || Text((entry->GetModelName(&text), text)) != Utf8ToWide(modelName))
        return 6;
    ComPtr<IUpnpServiceClient> slots[3];
    // The results of the calls are not looked at, because the slots tell enough: 0 and 1 must be
    // filled and 2 must stay empty.
    for (int index = 0; index < 3; ++index)
        entry->GetService(static_cast<UpnpServiceIndex>(index), FALSE, &slots[index]);
    ComPtr<IContentDirectoryClient> client;
    ComPtr<IConnectionManagerClient> connections;
    if (!slots[0] || !slots[1] || slots[2] || FAILED(slots[0].As(&client)) || FAILED(slots[1].As(&connections)))
        return 7;

    // The sort capabilities arrive (nothing unlisted is sortable any more) and name dc:title.
    BOOL sortsTitles = FALSE;
    // Asking for dc:title alone would prove nothing, since a capability test also says yes before
    // the answer is in. The unlisted property has to turn to no first; its flag starts as TRUE so
    // that an untouched value means keep waiting.
    if (!WaitUntil([&] {
            BOOL sortsUnknown = TRUE;
            client->CanSort(L"x:unknown", L"", &sortsUnknown);
            return !sortsUnknown;
        })
        || FAILED(client->CanSort(L"dc:title", L"", &sortsTitles)) || !sortsTitles)
        return 8;

    ComPtr<RecordingSink> browsed = MakeComObject<RecordingSink>();
    if (FAILED(client->Browse(L"0", ubfBrowseDirectChildren, Everything(), {}, 0, 0, browsed.Get(), nullptr))
        || !browsed->WaitForOutcome() || browsed->Titles().empty() || browsed->Calls().back().rfind(L"browse ", 0) != 0)
        return 9;

    if (!FindsTheTitledMp3(*client))
        return 10;
    // With a term on an own property the criteria cannot match there: done at once.
    ComPtr<RecordingSink> unmatched = MakeComObject<RecordingSink>();
    // The complete call list is compared without waiting, so the result must have been delivered
    // before Search returned.
    if (FAILED(client->Search(L"0", Criteria(std::wstring(AudioWithTitle) + L" and upnp:lmrmediaid = \"5\""),
                              Everything(), {}, 0, 0, unmatched.Get(), nullptr))
        || unmatched->Calls() != std::vector<std::wstring>{L"search 0 0 0"})
        return 11;

    ComPtr<RecordingSink> protocols = MakeComObject<RecordingSink>();
    if (FAILED(connections->GetProtocolInfo(protocols.Get())) || !protocols->WaitForOutcome()
        || protocols->Calls().back().rfind(L"protocol-info", 0) != 0)
        return 12;

    // Subscribed: a SID, and a renewal scheduled.
    if (!WaitUntil([&] { return !controlPoint->SubscriptionId(contentDirectory).empty(); })
        || !WaitUntil([&] { return controlPoint->HasRenewal(contentDirectory); }))
        return 13;
    // MiniDLNA edits nothing: a CreateObject reaches the sink as a failure.
    std::unique_ptr<MediaObject> item;
    ParseDidlLiteObject(L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                        L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                        L"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\"><item id=\"\" parentID=\"0\" "
                        L"restricted=\"0\"><dc:title>List</dc:title><upnp:class>object.item.playlistItem"
                        L"</upnp:class></item></DIDL-Lite>",
                        &item);
    ComPtr<RecordingSink> created = MakeComObject<RecordingSink>();
    // A failed HRESULT has its top bit set, as in 0x80004005, hence the "error 0x8" prefix.
    if (FAILED(client->CreateObject(L"0", std::move(item), created.Get())) || !created->WaitForOutcome()
        || created->Calls().back().rfind(L"error 0x8", 0) != 0)
        return 14;

    // Disconnected and stopped, the server leaves no device tree behind.
    client = nullptr;
    // The interface pointers go before the disconnect and the entry goes before the peer stops, so
    // no reference held here can keep the device tree alive when it is counted.
    connections = nullptr;
    for (auto& slot : slots)
        slot = nullptr;
    entry->Disconnect();
    entry = nullptr;
    peer.Stop(SIGTERM);
    // The sink's first record is the arrival; the second must be the removal of the device.
    if (!devices.WaitFor(2) || devices.All()[1].added)
        return 15;
    // Starts at a non-zero value so that only a real count can end the wait. The count is polled
    // because the tree may go a little after the removal is reported.
    std::size_t live = 1;
    if (!WaitUntil([&] {
            running.OnChain([&] { live = controlPoint->LiveRootCount(); });
            return live == 0;
        }))
        return 16;
    running.OnChain([&] { controlPoint->Shutdown(); });
    return ChildOk;
}

TEST(RemoteMiniDlnaTest, BrowsedSearchedAndFollowedThroughItsServerEntry)
{
    if (access(control_test::MiniDlna, X_OK) != 0)
        GTEST_SKIP() << "minidlnad is not installed (make setup installs minidlna)";
    // The step number travels back as the child's result; it is also printed, as the sequence
    // itself makes no gtest assertions.
    EXPECT_IN_NAMESPACE(RunInNetworkNamespace([] {
        const int step = UseMiniDlna();
        if (step != ChildOk)
            std::fprintf(stderr, "ended at step %d\n", step);
        return step;
    }));
}

} // namespace
