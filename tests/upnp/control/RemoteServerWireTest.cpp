/*
 * Pins down what the remote service clients send, by letting them talk to a scripted server and
 * reading back the requests it recorded. The first tests compare SOAP arguments, picked out of the
 * ContentDirectory requests by action name. The others compare subscription traffic on the event
 * path, with renewals driven by a manual clock. In those, the answers are queued before Connect,
 * because connecting triggers the first SUBSCRIBE, and the clock is moved only after the previous
 * answer has been handled, since renewal times count from there.
 */
#include "RemoteServerHelpers.h"

#include "avvocab/UpnpFilter.h"
#include "avvocab/UpnpSearchCriteria.h"
#include "upnp/soap/RecordingSinkHelpers.h"

#include <gtest/gtest.h>

namespace {

using control_test::ContentDirectoryControl;
using control_test::EventPath;
using control_test::ScriptedMediaServer;
using control_test::WaitUntil;

constexpr const char* ContentDirectoryType = "urn:schemas-upnp-org:service:ContentDirectory:1";

UpnpFilterList Filter(const std::wstring& text)
{
    // Parse writes through the dereferenced list, so it must hold an empty vector rather than
    // nothing.
    UpnpFilterList filter{std::vector<UpnpFilterEntry>()};
    UpnpFilter::Parse(text, *filter);
    return filter;
}

std::vector<SortCriterion> Sort(const std::wstring& text)
{
    std::vector<SortCriterion> criteria;
    UpnpSortCriteria::Parse(text, criteria);
    return criteria;
}

using control_test::Criteria;

// The text of one argument element of a recorded request body.
std::string Argument(const HttpMessage& request, const std::string& name)
{
    // In "<Filter>dc:title</Filter>" the opening tag is 8 characters long and the closing tag
    // starts at 16, which leaves 16 - 0 - 8 = 8 characters, "dc:title". An empty element in either
    // spelling gives an empty text, whereas an absent one gives "(missing)", so a test can tell
    // the two apart.
    const std::string open = "<" + name + ">";
    const std::size_t start = request.body.find(open);
    if (start == std::string::npos)
        return request.body.find("<" + name + "/>") != std::string::npos ? "" : "(missing)";
    const std::size_t end = request.body.find("</" + name + ">", start);
    return request.body.substr(start + open.size(), end - start - open.size());
}

// The requests whose action is the given one.
std::vector<HttpMessage> Sent(ScriptedMediaServer& peer, const std::string& action)
{
    std::vector<HttpMessage> found;
    // The requests are copied before the action names. Should another request arrive in between,
    // the names are merely the longer list and the index below stays in range; the other order
    // could run past the end.
    const std::vector<HttpMessage> requests = peer.RequestsTo(ContentDirectoryControl);
    const std::vector<std::string> actions = peer.ActionsSent();
    for (std::size_t at = 0; at < requests.size(); ++at)
        if (actions[at] == action)
            found.push_back(requests[at]);
    return found;
}

TEST(RemoteServerWireTest, BrowseAndSearchAreTrimmedForAForeignServerAndSentAsTheyAreToAnOwnOne)
{
    for (const std::string model : {"Foo", "Lumaro DMS"}) {
        SCOPED_TRACE(model);
        const bool own = model != "Foo";
        ScriptedMediaServer peer(model);
        ASSERT_TRUE(peer.Connect());
        ComPtr<IContentDirectoryClient> client = peer.ContentDirectory();
        ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();

        // S_OK only says that the request was accepted; its result reaches the sink later.
        ASSERT_EQ(client->Browse(L"0", ubfBrowseDirectChildren, Filter(L"upnp:lmrmediaid,dc:title"),
                                 Sort(L"+upnp:album,-dc:title"), 0, 10, sink.Get(), nullptr),
                  S_OK);
        const std::wstring criteria = L"upnp:class derivedfrom \"object.item.audioItem\" and dc:title contains \"a\"";
        ASSERT_EQ(client->Search(L"0", Criteria(criteria), Filter(L"upnp:lmrmediaid,dc:title"),
                                 Sort(L"+upnp:album,-dc:title"), 0, 10, sink.Get(), nullptr),
                  S_OK);
        // Both calls share one sink, so two outcomes mean that both answers are in and both
        // requests are recorded.
        ASSERT_TRUE(WaitUntil([&] { return sink->Outcomes() == 2; }));
        const std::vector<HttpMessage> browses = Sent(peer, "Browse");
        const std::vector<HttpMessage> searches = Sent(peer, "Search");
        ASSERT_EQ(browses.size(), 1u);
        ASSERT_EQ(searches.size(), 1u);
        for (const HttpMessage& request : {browses[0], searches[0]}) {
            // The foreign server loses upnp:lmrmediaid, an own property, from the filter.
            EXPECT_EQ(Argument(request, "Filter"), own ? "upnp:lmrmediaid,dc:title" : "dc:title");
            // The sort capabilities served are dc:title and upnp:artist, so +upnp:album is dropped
            // for the foreign server although the caller asked for it first.
            EXPECT_EQ(Argument(request, "SortCriteria"), own ? "+upnp:album,-dc:title" : "-dc:title");
        }
        // Both properties are among the search capabilities served, so the criteria are the same
        // for either model; the outer parentheses come from formatting the parsed list.
        EXPECT_EQ(Argument(searches[0], "SearchCriteria"),
                  "(upnp:class derivedfrom \"object.item.audioItem\" and dc:title contains \"a\")");

        // An own property makes the "and" unmatchable on a foreign server.
        const std::size_t before = peer.ActionsSent().size();
        ASSERT_EQ(client->Search(L"0", Criteria(criteria + L" and upnp:lmrmediaid = \"5\""), Filter(L"*"), {}, 0, 0,
                                 sink.Get(), nullptr),
                  S_OK);
        // The foreign case is checked without waiting, as the empty result must arrive before
        // Search returns. The own server really gets the request, so its answer has to be awaited.
        if (!own) {
            EXPECT_EQ(sink->Calls().back(), L"search 0 0 0");
            EXPECT_EQ(sink->Outcomes(), 3u);
        } else {
            ASSERT_TRUE(WaitUntil([&] { return sink->Outcomes() == 3; }));
        }
        // The capability requests were finished by Connect, so the count can grow only through the
        // last Search: by one for the own server, by none for the foreign one.
        EXPECT_EQ(peer.ActionsSent().size(), before + (own ? 1 : 0));
    }
}

TEST(RemoteServerWireTest, UpdateObjectWithoutValuesSendsTwoEmptyListsAndDetachedBrowsesFail)
{
    ScriptedMediaServer peer("Foo");
    ASSERT_TRUE(peer.Connect());
    ComPtr<IContentDirectoryClient> client = peer.ContentDirectory();
    ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    // Null lists must still produce both tag value arguments, empty. The scripted server answers
    // this action with an empty response, which the sink records as "update".
    ASSERT_EQ(client->UpdateObject(L"12", nullptr, nullptr, 0, sink.Get()), S_OK);
    ASSERT_TRUE(sink->WaitForOutcome());
    EXPECT_EQ(sink->Calls().back(), L"update");
    const std::vector<HttpMessage> updates = Sent(peer, "UpdateObject");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(Argument(updates[0], "ObjectID"), "12");
    EXPECT_EQ(Argument(updates[0], "CurrentTagValue"), "");
    EXPECT_EQ(Argument(updates[0], "NewTagValue"), "");

    // Once detached, the client must refuse at once and send nothing, which the unchanged request
    // count shows.
    client->DetachServer();
    const std::size_t before = peer.ActionsSent().size();
    EXPECT_EQ(client->Browse(L"0", ubfBrowseMetadata, Filter(L"*"), {}, 0, 0, sink.Get(), nullptr), E_FAIL);
    EXPECT_EQ(client->Search(L"0", {}, Filter(L"*"), {}, 0, 0, sink.Get(), nullptr), E_FAIL);
    EXPECT_EQ(peer.ActionsSent().size(), before);
}

std::string Callback(ScriptedMediaServer& peer)
{
    // The callback address is the control point's own event port followed by the service's event
    // path, in the angle brackets that UPnP eventing requires.
    return "<http://127.0.0.1:" + std::to_string(peer.controlPoint->EventPort()) + EventPath + ">";
}

TEST(RemoteServerWireTest, SubscribeRenewAndUnsubscribeAreSentByteForByte)
{
    ScriptedMediaServer peer("Foo");
    // One answer each for the first SUBSCRIBE, the renewal and the UNSUBSCRIBE.
    peer.QueueEventAnswers({ScriptedMediaServer::Granted({"SID: uuid:first", "TIMEOUT: Second-1800"}),
                            ScriptedMediaServer::Granted({"SID: uuid:other", "TIMEOUT: Second-1800"}),
                            ScriptedMediaServer::Granted({})});
    ASSERT_TRUE(peer.Connect());
    // A scheduled renewal shows that the grant has been processed, so the SID can be read straight
    // away.
    ASSERT_TRUE(WaitUntil([&] { return peer.HasRenewal(ContentDirectoryType); }));
    EXPECT_EQ(peer.SubscriptionId(ContentDirectoryType), "uuid:first");
    const std::string host = "HOST: 127.0.0.1:" + std::to_string(peer.server.Port()) + "\r\n";
    const std::string agent = "User-Agent: WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783, Lumaro\r\n";
    ASSERT_EQ(peer.RequestsTo(EventPath).size(), 1u);
    // The comparison covers the order and spelling of the headers as well. The request asks for
    // 180 seconds, but the 1800 granted in the answer decide the renewal.
    EXPECT_EQ(peer.RequestsTo(EventPath)[0].Write(),
              "SUBSCRIBE /cds/event HTTP/1.1\r\n" + host + "NT: upnp:event\r\nTIMEOUT: Second-180\r\n" + agent
                  + "CALLBACK: " + Callback(peer) + "\r\n\r\n");

    // The renewal is due at half the granted time, 1800 / 2 = 900 seconds: nothing may go out at
    // 899, and one more second sends it.
    peer.AdvanceSeconds(899);
    EXPECT_EQ(peer.RequestsTo(EventPath).size(), 1u);
    peer.AdvanceSeconds(1);
    ASSERT_TRUE(WaitUntil([&] { return peer.RequestsTo(EventPath).size() == 2; }));
    // A renewal names the subscription by SID and carries neither NT nor CALLBACK.
    EXPECT_EQ(peer.RequestsTo(EventPath)[1].Write(),
              "SUBSCRIBE /cds/event HTTP/1.1\r\n" + host + "SID: uuid:first\r\nTIMEOUT: Second-180\r\n" + agent
                  + "\r\n");
    // The renewal's answer names another SID: the first one stays.
    ASSERT_TRUE(WaitUntil([&] { return peer.HasRenewal(ContentDirectoryType); }));
    EXPECT_EQ(peer.SubscriptionId(ContentDirectoryType), "uuid:first");

    // Leaving the server unsubscribes with the SID of the first grant, not the one from the
    // renewal's answer.
    peer.entry->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return peer.RequestsTo(EventPath).size() == 3; }));
    EXPECT_EQ(peer.RequestsTo(EventPath)[2].Write(),
              "UNSUBSCRIBE /cds/event HTTP/1.1\r\n" + host + agent + "SID: uuid:first\r\n\r\n");
    ComPtr<IUpnpServiceClient> slot;
    for (const UpnpServiceIndex index : {usiContentDirectory, usiConnectionManager}) {
        // After the disconnect GetService still succeeds, but hands out an empty slot.
        EXPECT_EQ(peer.entry->GetService(index, FALSE, &slot), S_OK);
        EXPECT_FALSE(slot);
    }
}

TEST(RemoteServerWireTest, GrantedTimeOutsDecideTheRenewals)
{
    struct Case {
        const char* name;
        std::string answer;
        std::string sid;
        // Seconds after the answer; 0 for none.
        ULONGLONG renewedAfter;
    };
    // Half of 100 seconds is 50. A grant of 0 seconds is renewed after 1 rather than immediately,
    // an infinite one is not renewed, and a refused subscription has nothing to renew. The first
    // case also shows that header names are matched without regard to case.
    const Case cases[] = {
        {"lower-case names", ScriptedMediaServer::Granted({"sid: uuid:lower", "timeout: Second-100"}), "uuid:lower",
         50},
        {"no time at all", ScriptedMediaServer::Granted({"SID: uuid:zero", "TIMEOUT: Second-0"}), "uuid:zero", 1},
        {"no end", ScriptedMediaServer::Granted({"SID: uuid:ever", "TIMEOUT: Second-infinite"}), "uuid:ever", 0},
        {"refused", ScriptedMediaServer::Refused(), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMediaServer peer("Foo");
        peer.QueueEventAnswers({c.answer});
        ASSERT_TRUE(peer.Connect());
        ASSERT_TRUE(WaitUntil([&] { return peer.RequestsTo(EventPath).size() == 1; }));
        // A refusal brings no SID to wait for, so that case relies on the chain pass below alone.
        if (!c.sid.empty()) {
            ASSERT_TRUE(WaitUntil([&] { return peer.SubscriptionId(ContentDirectoryType) == c.sid; }));
        }
        // The answer's handler has finished once the chain has run another pass.
        peer.server.OnChain([] {});
        EXPECT_EQ(peer.HasRenewal(ContentDirectoryType), c.renewedAfter != 0);
        if (c.renewedAfter == 0) {
            // More than a day passes on the manual clock without a second request, so a first
            // SUBSCRIBE that was refused is not repeated either.
            peer.AdvanceSeconds(100000);
            EXPECT_EQ(peer.RequestsTo(EventPath).size(), 1u);
            continue;
        }
        // Stops one second short of the renewal; for the case of 1 second this advances the clock
        // by 0.
        peer.AdvanceSeconds(c.renewedAfter - 1);
        EXPECT_EQ(peer.RequestsTo(EventPath).size(), 1u);
        peer.AdvanceSeconds(1);
        // The renewal (refused by the script, so a fresh SUBSCRIBE follows it).
        ASSERT_TRUE(WaitUntil([&] { return peer.RequestsTo(EventPath).size() >= 2; }));
        const std::vector<HttpMessage> requests = peer.RequestsTo(EventPath);
        // The second request is the renewal even if the fresh SUBSCRIBE has already followed it,
        // and it must carry the granted SID.
        const std::string* renewed = requests[1].FindHeader("SID");
        ASSERT_TRUE(renewed);
        EXPECT_EQ(*renewed, c.sid);
    }
}

TEST(RemoteServerWireTest, ARefusedRenewalIsFollowedByOneFreshSubscription)
{
    ScriptedMediaServer peer("Foo");
    const std::string refused = ScriptedMediaServer::Refused();
    // In order: the first SUBSCRIBE is granted as a, its renewal is refused, the fresh SUBSCRIBE
    // is granted as b, then the renewal of b and the fresh SUBSCRIBE after it are both refused.
    peer.QueueEventAnswers({ScriptedMediaServer::Granted({"SID: uuid:a", "TIMEOUT: Second-100"}), refused,
                            ScriptedMediaServer::Granted({"SID: uuid:b", "TIMEOUT: Second-100"}), refused, refused});
    ASSERT_TRUE(peer.Connect());
    ASSERT_TRUE(WaitUntil([&] { return peer.HasRenewal(ContentDirectoryType); }));
    peer.AdvanceSeconds(50);
    // The new SID can only come from the third answer, so by now exactly three requests have been
    // recorded.
    ASSERT_TRUE(WaitUntil([&] { return peer.SubscriptionId(ContentDirectoryType) == "uuid:b"; }));
    std::vector<HttpMessage> requests = peer.RequestsTo(EventPath);
    ASSERT_EQ(requests.size(), 3u);
    // The SID marks the renewal; the fresh request must have a CALLBACK and no SID, since it asks
    // for a new subscription.
    EXPECT_TRUE(requests[1].FindHeader("SID"));
    EXPECT_TRUE(requests[2].FindHeader("CALLBACK"));
    EXPECT_FALSE(requests[2].FindHeader("SID"));
    // The clock must not move before the renewal of b is scheduled, or the 50 seconds would pass
    // too early to trigger it.
    ASSERT_TRUE(WaitUntil([&] { return peer.HasRenewal(ContentDirectoryType); }));

    // The second refusal of the fresh subscription ends it.
    peer.AdvanceSeconds(50);
    ASSERT_TRUE(WaitUntil([&] { return peer.RequestsTo(EventPath).size() == 5; }));
    ASSERT_TRUE(WaitUntil([&] { return peer.SubscriptionId(ContentDirectoryType).empty(); }));
    // Ten times the granted period brings no sixth request, so the control point has given up and
    // does not keep retrying.
    peer.AdvanceSeconds(1000);
    EXPECT_EQ(peer.RequestsTo(EventPath).size(), 5u);
    EXPECT_FALSE(peer.HasRenewal(ContentDirectoryType));
}

} // namespace
