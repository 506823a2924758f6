/*
 * Checks which receiver a NOTIFY reaches, what status its sender gets and how property values are
 * split into events. NotifyTable connects a scripted server, subscribes three services under the
 * SIDs uuid:cds, uuid:pvr and uuid:other, then posts a table of bodies to one and the same path,
 * so that the SID has to tell the subscriptions apart. Both tests run it in a private namespace,
 * once with loopback admitted and once without. A failed step comes back as a number of its own
 * instead of through a gtest assertion.
 */
#include "RemoteServerHelpers.h"
#include "upnp/gena/EventRecorders.h"

#include "platform/fs/IsolatedFolders.h"
#include "support/NetworkNamespace.h"
#include "upnp/transport/UpnpAddressFilter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

// NOTIFYs sent with curl to the control point's event server, inside a private network
// namespace, for a server subscribed through its entry (ContentDirectory), a recorder
// service and a service of another type, each subscribed with a recording sink.
namespace {

using control_test::ScriptedMediaServer;
using gena_test::RecordingEventReceiver;
using gena_test::RecordingServiceSink;

constexpr const char* PvrType = "urn:schemas-kelo-com:service:PersonalVideoRecorder:1";
constexpr const char* OtherType = "urn:schemas-upnp-org:service:AVTransport:1";

std::string PropertySet(const std::string& properties)
{
    return "<?xml version=\"1.0\"?><e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\">" + properties
        + "</e:propertyset>";
}

// The value goes into the XML as it stands, so the caller has to escape it, as the last case of
// the table does with its ampersand.
std::string Property(const std::string& name, const std::string& value)
{
    return "<e:property><" + name + ">" + value + "</" + name + "></e:property>";
}

// curl's status code ("000" without an answer).
std::string Notify(std::uint16_t port, const std::string& sidHeader, const std::string& body,
                   const test_support::TemporaryFolder& folder)
{
    const std::string file = folder.File("body.xml");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before curl opens it.
    std::ofstream(file, std::ios::binary) << body;
    // The response body goes to /dev/null, so the status is all that curl prints. sidHeader is the
    // complete header line, which lets a case misspell the header's name; it sits inside single
    // quotes in the shell command and so must not contain one.
    const std::string command = "curl -s -o /dev/null -w '%{http_code}' --max-time 10 -X NOTIFY -H 'NT: upnp:event' "
                                "-H 'NTS: upnp:propchange' -H 'SEQ: 0' -H 'Content-Type: text/xml' -H '"
        + sidHeader + "' --data-binary @" + file + " http://127.0.0.1:" + std::to_string(port) + "/cds/event";
    // Stays empty if popen fails, which matches neither 000 nor a status in the table, so the
    // caller reports a failure.
    std::string status;
    if (FILE* output = popen(command.c_str(), "r")) {
        char buffer[16] = {};
        while (std::fgets(buffer, sizeof buffer, output))
            status += buffer;
        pclose(output);
    }
    return status;
}

bool SubscribeWithSink(ScriptedMediaServer& peer, const char* type, const std::string& sid, IServiceEventSink* sink)
{
    // The answer is queued before the request can go out. The wait below is for the SID it grants,
    // so true means that the control point has stored sid for this type.
    peer.QueueEventAnswers({ScriptedMediaServer::Granted({"SID: " + sid, "TIMEOUT: Second-1800"})});
    UpnpService* service = peer.Service(type);
    if (!service)
        return false;
    peer.server.OnChain([&] { peer.controlPoint->SubscribeService(service, sink); });
    return control_test::WaitUntil([&] { return peer.SubscriptionId(type) == sid; });
}

// Returns ChildOk, or 3 when the connection fails, 4 when a subscription does, 5 when the unlisted
// sender is answered or heard, and 10 plus the case number for a row of the table.
int NotifyTable(bool listed)
{
    folder_test::IsolatedFolders folders;
    if (listed)
        control_test::AllowLoopbackPeers();
    else
        GetUpnpAddressFilter().Load();
    test_support::TemporaryFolder folder("lumaro-notify");
    const std::string extra = control_test::ServiceElement(PvrType, "/pvr.xml", "/pvr/control", control_test::EventPath)
        + control_test::ServiceElement(OtherType, "/avt.xml", "/avt/control", control_test::EventPath);
    ScriptedMediaServer peer("Foo", extra);
    peer.QueueEventAnswers({ScriptedMediaServer::Granted({"SID: uuid:cds", "TIMEOUT: Second-1800"})});
    if (!peer.Connect())
        return 3;
    ComPtr<RecordingEventReceiver> receiver = MakeComObject<RecordingEventReceiver>();
    ComPtr<RecordingServiceSink> pvr = MakeComObject<RecordingServiceSink>();
    ComPtr<RecordingServiceSink> other = MakeComObject<RecordingServiceSink>();
    // The operands run from left to right, so each subscription is in place before the answer for
    // the next one is queued.
    if (!control_test::WaitUntil([&] { return peer.SubscriptionId(RemoteServerEntry::ContentDirectoryType) != ""; })
        || FAILED(peer.ContentDirectory()->AddEventReceiver(receiver.Get()))
        || !SubscribeWithSink(peer, PvrType, "uuid:pvr", pvr.Get())
        || !SubscribeWithSink(peer, OtherType, "uuid:other", other.Get()))
        return 4;
    const std::uint16_t port = peer.controlPoint->EventPort();

    if (!listed) {
        const std::string status = Notify(port, "SID: uuid:cds", PropertySet(Property("SystemUpdateID", "1")), folder);
        // 000 means that no HTTP answer came at all; a refusal with a status such as 412 would
        // fail here too.
        if (status != "000" || !receiver->Take().empty()) {
            std::fprintf(stderr, "unlisted loopback was answered %s\n", status.c_str());
            return 5;
        }
        return ChildOk;
    }

    struct Case {
        std::string sidHeader;
        std::string body;
        std::string status;
        std::vector<std::wstring> events;
        std::vector<std::string> pvrEvents;
    };
    const std::string updates =
        PropertySet(Property("SystemUpdateID", "12") + Property("ContainerUpdateIDs", "0,5,12,7"));
    // ContainerUpdateIDs is read as pairs: 0,5,12,7 gives 0:5 and 12:7, 1,2,3 gives 1:2 and drops
    // the 3, and a lone 9 still gives an event, with no pair in it. The header name may be in
    // lower case but has to match whole, so SIDX gets 412 just as an unknown SID does. A body that
    // breaks off still gets 200, only without events.
    const Case cases[] = {
        {"SID: uuid:cds", updates, "200", {L"system 12", L"containers 0:5 12:7"}, {}},
        {"SID: uuid:cds", PropertySet(Property("ContainerUpdateIDs", "1,2,3")), "200", {L"containers 1:2"}, {}},
        {"SID: uuid:cds", PropertySet(Property("ContainerUpdateIDs", "9")), "200", {L"containers"}, {}},
        {"sid: uuid:cds", PropertySet(Property("TransferIDs", "4,5")), "200", {L"transfers 4 5"}, {}},
        {"SIDX: uuid:cds", updates, "412", {}, {}},
        {"SID: uuid:unknown", updates, "412", {}, {}},
        {"SID: uuid:pvr", PropertySet(Property("EPGChMappingChange", "m")), "200", {}, {"6 m"}},
        {"SID: uuid:pvr",
         PropertySet(Property("DeviceChannelChange", "c") + Property("SystemUpdateID", "3")),
         "200",
         {},
         {"7 c"}},
        {"SID: uuid:other", updates, "200", {}, {}},
        {"SID: uuid:cds", "<e:propertyset><e:property>", "200", {}, {}},
        {"SID: uuid:cds", PropertySet(Property("ContainerUpdateIDs", "a&amp;b,3")), "200", {L"containers a&b:3"}, {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        ++index;
        const std::string status = Notify(port, c.sidHeader, c.body, folder);
        // Take has to empty the recorder, since each row lists only its own events. Nothing waits
        // here, so a row counts on delivery being done by the time curl has its status.
        const std::vector<std::wstring> events = receiver->Take();
        const std::vector<std::string> pvrEvents = pvr->Take();
        // The third sink must stay empty in every row, even the one for its own SID, which is
        // still answered 200.
        if (status != c.status || events != c.events || pvrEvents != c.pvrEvents || !other->Take().empty()) {
            std::fprintf(stderr, "case %d: status %s, %zu events, %zu recorder events\n", index, status.c_str(),
                         events.size(), pvrEvents.size());
            // Rows count from 1, so the eleventh returns 21 and no row can be taken for steps 3 to
            // 5.
            return 10 + index;
        }
    }
    return ChildOk;
}

TEST(EventNotifyTest, NotifysReachTheReceiversOfTheirSubscription)
{
    EXPECT_IN_NAMESPACE(RunInNetworkNamespace([] { return NotifyTable(true); }));
}

TEST(EventNotifyTest, UnlistedLoopbackIsClosedWithoutAnAnswer)
{
    EXPECT_IN_NAMESPACE(RunInNetworkNamespace([] { return NotifyTable(false); }));
}

} // namespace
