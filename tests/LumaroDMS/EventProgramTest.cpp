// Event subscriptions of the real server, each case in a private network namespace of
// its own with 127.0.0.1 admitted. The callbacks are the test's own plain listeners.
#include "DmsTestHelpers.h"
#include "EventTestHelpers.h"
#include "support/NetworkNamespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <sstream>

namespace {

using dms_test::DmsFolders;
using dms_test::DmsProgram;
using dms_test::WaitUntil;
using gena_test::CallbackTo;
using gena_test::Header;
using gena_test::PropertySet;
using gena_test::SidOf;
using gena_test::TimeoutOf;
using test_support::RecordedRequest;
using test_support::TestHttpServer;
using namespace std::chrono_literals;

using dms_test::CdsEventPath;
using dms_test::ServerPort;
// Stops right after "SID: ", so that GrantedAnswer can go on with the SID. The tests compare whole
// answers, so the order and spelling of the headers count as well.
const std::string Granted = "HTTP/1.1 200 OK\r\nSERVER: WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783\r\nSID: ";
const std::string PreconditionFailed = "HTTP/1.1 412 Precondition Failed\r\nContent-Length: 0\r\n\r\n";
const std::string InvalidSid = "HTTP/1.1 412 Invalid SID\r\nContent-Length: 0\r\n\r\n";
const std::string TooMany = "HTTP/1.1 412 Too Many Subscribers\r\nContent-Length: 0\r\n\r\n";

// The tests mostly pass the SID they have just read from the same answer, so the comparison checks
// everything around it. A refusal still fails, because its status line differs from the one in
// Granted.
std::string GrantedAnswer(const std::string& sid, const std::string& seconds)
{
    return Granted + sid + "\r\nTIMEOUT: Second-" + seconds + "\r\nContent-Length: 0\r\n\r\n";
}

// A renewal names its subscription by SID and carries no CALLBACK. The header names are written
// "sid" and "Timeout" here and "SID" in UnsubscribeRequest, so the server has to match names
// without regard to case. The port in HOST is ServerPort written out.
std::string RenewRequest(const std::string& path, const std::string& sid, const std::string& timeout)
{
    return "SUBSCRIBE " + path + " HTTP/1.1\r\nHOST: 127.0.0.1:61210\r\nsid: " + sid + "\r\nTimeout: " + timeout
        + "\r\n\r\n";
}

std::string UnsubscribeRequest(const std::string& path, const std::string& sid)
{
    return "UNSUBSCRIBE " + path + " HTTP/1.1\r\nHOST: 127.0.0.1:61210\r\nSID: " + sid + "\r\n\r\n";
}

// The NOTIFYs a listener received after the first `skip`.
std::vector<RecordedRequest> Since(const TestHttpServer& listener, std::size_t skip)
{
    std::vector<RecordedRequest> requests = listener.Requests();
    // The clamp keeps the end iterator within the list: a skip of 3 with two requests received
    // gives an empty result instead of running past the end.
    requests.erase(requests.begin(), requests.begin() + static_cast<long>(std::min(skip, requests.size())));
    return requests;
}

// Whether the ContainerUpdateIDs of a NOTIFY body hold the pair (container, update id).
bool NamesPair(const std::string& body, long long container, unsigned long updateId)
{
    // An empty list still matches the pattern and then yields no pair. Only a body without the
    // property ends here.
    std::smatch match;
    if (!std::regex_search(body, match, std::regex("<ContainerUpdateIDs>([^<]*)</ContainerUpdateIDs>")))
        return false;
    std::vector<std::string> values;
    std::stringstream list(match[1].str());
    for (std::string value; std::getline(list, value, ',');)
        values.push_back(value);
    // The list alternates container and update id, so the loop steps by two. "5,2,7,1" holds (5,2)
    // and (7,1) but not (2,7), and an odd value left at the end is ignored.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        if (values[i] == std::to_string(container) && values[i + 1] == std::to_string(updateId))
            return true;
    }
    return false;
}

// SetUp prepares only the listener. Each test calls Start itself, which leaves room to set a stamp
// or add a network address before the server runs.
class EventProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        listener_.Add(gena_test::Answering("200 OK"));
    }

    void Start()
    {
        // The program starts with the environment that folders_ has already set up. Waiting for
        // the log line keeps a test from subscribing before the service reports itself started.
        program_.emplace(folders_);
        ASSERT_TRUE(program_->Started());
        ASSERT_TRUE(program_->WaitForLog("Service started")) << program_->Log();
    }

    std::string Subscribe(const std::string& path = CdsEventPath) { return Subscribe(path, CallbackTo(listener_)); }
    // The callback is passed as written, angle brackets included, so that tests can also send
    // malformed ones.
    std::string Subscribe(const std::string& path, const std::string& callback,
                          const std::optional<std::string>& timeout = "Second-1800")
    {
        return gena_test::Exchange(ServerPort, gena_test::SubscribeRequest(path, callback, timeout));
    }

    // Has to stay ahead of program_: DmsProgram keeps a reference to the folders, and members are
    // destroyed in reverse order, so the program goes before its folders.
    DmsFolders folders_;
    std::optional<DmsProgram> program_;
    TestHttpServer listener_;
};

TEST_F(EventProgramTest, ContentDirectorySubscriptionGetsItsInitialEventAndTheLibraryChanges)
{
    Start();
    // Asks for more than a new subscription may have: 100000 seconds are cut to 7200. The space in
    // the path has to come back as %20 in the NOTIFY's request line.
    const std::string answer = Subscribe(CdsEventPath, CallbackTo(listener_, "/cb path"), "Second-100000");
    const std::string sid = SidOf(answer);
    EXPECT_TRUE(std::regex_match(sid, std::regex("^uuid:[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$"))) << answer;
    EXPECT_EQ(answer, GrantedAnswer(sid, "7200"));
    EXPECT_TRUE(program_->WaitForLog("UPnP: Received HTTP SUBSCRIBE request"));

    ASSERT_TRUE(listener_.WaitForRequests(1));
    const RecordedRequest initial = listener_.Requests()[0];
    EXPECT_EQ(initial.requestLine, "NOTIFY /cb%20path HTTP/1.1");
    // Compared as a whole vector, so a missing, additional or reordered header fails the test.
    // Content-Length is taken from the body received, which ties the two together.
    const std::vector<std::string> headers = {
        "SERVER: WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783",
        "HOST: 127.0.0.1:" + std::to_string(listener_.Port()),
        "Content-Type: text/xml; charset=\"utf-8\"",
        "NT: upnp:event",
        "NTS: upnp:propchange",
        "SID: " + sid,
        "SEQ: 0",
        "Content-Length: " + std::to_string(initial.body.size()),
    };
    EXPECT_EQ(initial.headerLines, headers);
    // The text begins behind the first tag's opening bracket and ends before the last tag's
    // closing one. Closing and reopening e:property in the middle puts two properties into one
    // set.
    const std::string initialBody = PropertySet(
        "ContainerUpdateIDs></ContainerUpdateIDs></e:property><e:property><SystemUpdateID>0</SystemUpdateID");
    EXPECT_EQ(initial.body, initialBody);

    ASSERT_TRUE(gena_test::ImportContainers(folders_.DataFolder(), 1));
    gena_test::LibraryIds ids;
    // Read after the import, so the ids are those that the events have to report.
    ASSERT_TRUE(gena_test::ReadLibraryIds(folders_.DataFolder(), ids));
    // Three requests are the initial event, then one NOTIFY with SystemUpdateID and one with
    // ContainerUpdateIDs. The last two stay after the first is skipped.
    ASSERT_TRUE(listener_.WaitForRequests(3, 20s));
    const std::vector<RecordedRequest> changes = Since(listener_, 1);
    EXPECT_EQ(Header(changes[0], "SEQ"), "1");
    EXPECT_EQ(changes[0].body,
              PropertySet("SystemUpdateID>" + std::to_string(ids.systemUpdateId) + "</SystemUpdateID"));
    EXPECT_EQ(Header(changes[1], "SEQ"), "2");
    // Looks for one pair only, so the test does not depend on which other containers the list
    // names or in which order.
    EXPECT_TRUE(NamesPair(changes[1].body, ids.allMediaId, ids.allMediaUpdateId)) << changes[1].body;

    // A later subscriber's initial event still says 0.
    TestHttpServer later;
    ASSERT_FALSE(SidOf(Subscribe(CdsEventPath, CallbackTo(later))).empty());
    ASSERT_TRUE(later.WaitForRequests(1));
    EXPECT_EQ(later.Requests()[0].body, initialBody);
}

TEST_F(EventProgramTest, TimeoutsOfNewSubscriptionsAndRenewals)
{
    Start();
    // Only a positive number behind "Second-" is taken over, as 60 is. A missing header, a bare
    // number, a word, zero, a negative number and one too large for 64 bits all give 7200.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "7200"},
        {"Second-infinite", "7200"},
        {"Second-abc", "7200"},
        {"1800", "7200"},
        {"Second-0", "7200"},
        {"Second--5", "7200"},
        {"Second-99999999999999999999", "7200"},
        {"Second-60", "60"},
    };
    const std::string pvr = "/PersonalVideoRecorder/event";
    // This service sends no initial event, so the loop leaves no NOTIFYs behind. Each case gives
    // its place back before the next one subscribes.
    for (const auto& [timeout, granted] : cases) {
        const std::string answer = Subscribe(pvr, CallbackTo(listener_), timeout);
        EXPECT_EQ(answer, GrantedAnswer(SidOf(answer), granted)) << timeout.value_or("(none)");
        EXPECT_EQ(gena_test::Exchange(ServerPort, UnsubscribeRequest(pvr, SidOf(answer))),
                  "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    }

    const std::string sid = SidOf(Subscribe());
    // The limit of 7200 holds for new subscriptions only: a renewal gets the 100000 seconds it
    // asks for.
    EXPECT_EQ(gena_test::Exchange(ServerPort, RenewRequest(CdsEventPath, sid, "Second-100000")),
              GrantedAnswer(sid, "100000"));
    EXPECT_EQ(gena_test::Exchange(ServerPort,
                                  RenewRequest(CdsEventPath, "uuid:00000000-0000-4000-8000-000000000000", "Second-60")),
              PreconditionFailed);
    // A valid SID does not help on an unknown path. A renewal there gets "Precondition Failed",
    // whereas a new subscription to the same path gets "Invalid Service Name".
    EXPECT_EQ(gena_test::Exchange(ServerPort, RenewRequest("/Foo/event", sid, "Second-60")), PreconditionFailed);
}

TEST_F(EventProgramTest, ConnectionManagerGetsItsValuesAndPersonalVideoRecorderNothing)
{
    Start();
    // The recorder is subscribed first, so an initial event of its own would arrive ahead of the
    // ConnectionManager's and show up as the first request.
    const std::string pvrAnswer = Subscribe("/PersonalVideoRecorder/event");
    EXPECT_EQ(pvrAnswer, GrantedAnswer(SidOf(pvrAnswer), "1800"));
    const std::string cmSid = SidOf(Subscribe("/ConnectionManager/event"));
    ASSERT_TRUE(listener_.WaitForRequests(1));
    // Both callbacks are one destination, whose NOTIFYs leave in order: none came for the recorder.
    const RecordedRequest notify = listener_.Requests()[0];
    EXPECT_EQ(Header(notify, "SID"), cmSid);
    EXPECT_EQ(notify.body,
              PropertySet("SourceProtocolInfo>http-get:*:*:*</SourceProtocolInfo></e:property>"
                          "<e:property><SinkProtocolInfo></SinkProtocolInfo></e:property><e:property>"
                          "<CurrentConnectionIDs></CurrentConnectionIDs"));
}

TEST_F(EventProgramTest, ManyEditsGiveNotifiesAtLeastTwoSecondsApart)
{
    const auto start = std::chrono::steady_clock::now();
    // Set before the server starts, so that every NOTIFY carries its arrival in milliseconds from
    // one common start. The distances between reports are worked out from these stamps.
    listener_.SetStamp([start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    });
    Start();
    ASSERT_FALSE(SidOf(Subscribe()).empty());
    // One edit, reported with its container: then fifty more right after that report.
    ASSERT_TRUE(gena_test::ImportContainers(folders_.DataFolder(), 1));
    // The initial event and the two reports of the first edit. The fifty edits then begin right
    // after a report, where sending without a pause would show.
    ASSERT_TRUE(listener_.WaitForRequests(3, 20s));
    const auto editsBegin = std::chrono::steady_clock::now();
    ASSERT_TRUE(gena_test::ImportContainers(folders_.DataFolder(), 50));
    const auto editsTook = std::chrono::steady_clock::now() - editsBegin;
    gena_test::LibraryIds ids;
    ASSERT_TRUE(gena_test::ReadLibraryIds(folders_.DataFolder(), ids));
    // The id is read once all the edits are done, so this body can only be the final report.
    // Waiting for it makes sure that the list examined below is complete.
    const std::string last = PropertySet("SystemUpdateID>" + std::to_string(ids.systemUpdateId) + "</SystemUpdateID");
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<RecordedRequest> all = listener_.Requests();
            return std::any_of(all.begin(), all.end(), [&](const RecordedRequest& r) { return r.body == last; });
        },
        20s));

    std::vector<long long> systemUpdates;
    // The initial event is skipped because its body holds a SystemUpdateID too and would count as
    // a report. ContainerUpdateIDs events are left out by the search.
    for (const RecordedRequest& notify : Since(listener_, 1)) {
        if (notify.body.find("<SystemUpdateID>") != std::string::npos)
            systemUpdates.push_back(notify.stamp);
    }
    // The first report, then one per 2 s that the edits lasted (one alone when they took
    // less than a second, as they do on an idle machine).
    EXPECT_GE(systemUpdates.size(), 2u);
    // The division drops the remainder: edits that took 5 s allow 2 + 2 = 4 reports, and edits
    // under 2 s allow exactly the two that are required above.
    EXPECT_LE(systemUpdates.size(), 2 + static_cast<std::size_t>(editsTook / 2s));
    // A few milliseconds of the deliveries' own jitter are allowed.
    for (std::size_t i = 1; i < systemUpdates.size(); ++i)
        EXPECT_GE(systemUpdates[i] - systemUpdates[i - 1], 1950) << i;
}

TEST_F(EventProgramTest, TenSubscribersAtMostAndUnsubscribe)
{
    Start();
    TestHttpServer leaving;
    // The subscriber that leaves has a listener of its own, so that its NOTIFYs can be counted
    // apart from those of the nine others.
    const std::string leavingSid = SidOf(Subscribe(CdsEventPath, CallbackTo(leaving)));
    ASSERT_FALSE(leavingSid.empty());
    for (int i = 1; i < 10; ++i)
        ASSERT_FALSE(SidOf(Subscribe()).empty()) << i;
    EXPECT_EQ(Subscribe(), TooMany);
    // Each service has a list of its own.
    EXPECT_FALSE(SidOf(Subscribe("/ConnectionManager/event")).empty());
    // Its initial event has to be in before it unsubscribes. Otherwise the count of one at the end
    // could not tell a late initial event from a change sent after it left.
    ASSERT_TRUE(leaving.WaitForRequests(1));

    EXPECT_EQ(
        gena_test::Exchange(ServerPort, UnsubscribeRequest(CdsEventPath, "uuid:00000000-0000-4000-8000-000000000000")),
        InvalidSid);
    EXPECT_EQ(gena_test::Exchange(ServerPort, UnsubscribeRequest("/Foo/event", leavingSid)), InvalidSid);
    EXPECT_EQ(gena_test::Exchange(ServerPort, UnsubscribeRequest("/ConnectionManager/event", leavingSid)), InvalidSid);
    // A SID is "uuid:" and 36 characters, 41 in all. Cutting it to 40 drops the last digit, so
    // this requires a match on the full SID and not on a prefix.
    EXPECT_EQ(gena_test::Exchange(ServerPort, UnsubscribeRequest(CdsEventPath, leavingSid.substr(0, 40))), InvalidSid);
    EXPECT_EQ(gena_test::Exchange(ServerPort, UnsubscribeRequest(CdsEventPath, leavingSid)),
              "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(program_->WaitForLog("UPnP: Received HTTP UNSUBSCRIBE request"));
    // Takes the place just given up, which brings the ContentDirectory back to ten subscribers.
    ASSERT_FALSE(SidOf(Subscribe()).empty());
    // Nine ContentDirectory initial events and one of the ConnectionManager, then the tenth.
    ASSERT_TRUE(listener_.WaitForRequests(11));

    ASSERT_TRUE(gena_test::ImportContainers(folders_.DataFolder(), 1));
    // Ten ContentDirectory subscribers each get SystemUpdateID and ContainerUpdateIDs.
    ASSERT_TRUE(listener_.WaitForRequests(31, 20s));
    EXPECT_EQ(leaving.Requests().size(), 1u);
}

TEST_F(EventProgramTest, RefusedSubscriptionsReachNoListener)
{
    // The address has to exist before the watch can listen on it. As it is local, a NOTIFY sent
    // there would really connect and be seen.
    ASSERT_TRUE(AddVethPair("192.0.2.1/24"));
    const std::uint32_t vethAddress = inet_addr("192.0.2.1");
    Start();
    // Listens on the same port number as listener_ but on the other address, so that only the host
    // part of the callback differs from a valid one.
    gena_test::ConnectionWatch elsewhere(vethAddress, listener_.Port());
    ASSERT_TRUE(elsewhere.IsListening());
    const std::string port = std::to_string(listener_.Port());
    // The first case has a valid callback, which leaves the path as the only reason to refuse. The
    // localhost case shows that the host has to be the peer's numeric address, even where a name
    // would lead to the same machine.
    const struct {
        std::string path;
        std::string callback;
        std::string answer;
    } cases[] = {
        {"/Foo/event", CallbackTo(listener_), "HTTP/1.1 412 Invalid Service Name\r\nContent-Length: 0\r\n\r\n"},
        {CdsEventPath, "<127.0.0.1:" + port + "/>", PreconditionFailed},
        // Another host than the subscribing peer: the watched veth address, and a neighbour.
        {CdsEventPath, "<http://192.0.2.1:" + port + "/>", PreconditionFailed},
        {CdsEventPath, "<http://192.0.2.9:" + port + "/>", PreconditionFailed},
        {CdsEventPath, "<http://localhost:" + port + "/>", PreconditionFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Subscribe(c.path, c.callback), c.answer) << c.callback;

    // The first NOTIFY anyone gets is the one of the next granted subscription.
    const std::string sid = SidOf(Subscribe());
    ASSERT_TRUE(listener_.WaitForRequests(1));
    EXPECT_EQ(Header(listener_.Requests()[0], "SID"), sid);
    EXPECT_FALSE(elsewhere.SawConnection());
}

TEST_F(EventProgramTest, DeadCallbackIsDroppedAtItsFirstFailedNotify)
{
    Start();
    // Nine live subscribers and the dead one fill the list of ten, so another subscription can
    // succeed only after the dead one has been dropped.
    for (int i = 0; i < 9; ++i)
        ASSERT_FALSE(SidOf(Subscribe()).empty()) << i;
    const std::uint16_t deadPort = gena_test::DeadPort();
    ASSERT_FALSE(SidOf(Subscribe(CdsEventPath, "<http://127.0.0.1:" + std::to_string(deadPort) + "/>")).empty());
    // Its slot is free as soon as its initial NOTIFY has failed.
    EXPECT_TRUE(WaitUntil([&] { return !SidOf(Subscribe()).empty(); }));
    // Nine initial events and the one of the subscription that took the freed place.
    ASSERT_TRUE(listener_.WaitForRequests(10));

    // Something listens on the port only from now on, after the subscriber was dropped. Earlier,
    // the initial NOTIFY would have found a listener and not failed.
    gena_test::ConnectionWatch watch(inet_addr("127.0.0.1"), deadPort);
    ASSERT_TRUE(watch.IsListening());
    ASSERT_TRUE(gena_test::ImportContainers(folders_.DataFolder(), 1));
    // Ten earlier requests plus two events for each of the ten live subscribers. Once all have
    // arrived, a NOTIFY to the dropped one would have been due as well.
    ASSERT_TRUE(listener_.WaitForRequests(30, 20s));
    EXPECT_FALSE(watch.SawConnection());
}

} // namespace
