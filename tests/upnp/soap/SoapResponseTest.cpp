/*
 * Feeds response bodies to actions in the client role and compares the calls a recording sink
 * receives. A test makes an action, adds a holder, sets the sink and then passes body bytes with
 * OnResponseData, the last piece carrying the end flag. Streaming actions such as Browse parse on
 * pool workers, so a test waits for the sink's outcome before it reads the calls and releases the
 * holder. Objects reach the sink as their items complete, ahead of the outcome, which is why a
 * failed response can still have delivered some. The remaining tests cover cancelling, parsing
 * without a worker and a pool that refuses work.
 */
#include "upnp/soap/CdsResultAction.h"
#include "upnp/soap/SoapTestHelpers.h"
#include "upnp/soap/UpnpActionFactory.h"

#include <gtest/gtest.h>

#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"

#include <thread>

namespace {

// How the sink records an outcome of E_FAIL.
const std::wstring Failed = L"error 0x80004005";

// The sink reports these numbers as "10 3 7": total matches, number returned, update ID. The extra
// text goes in ahead of the Result, so a duplicate placed there is met before any object could be
// delivered.
std::string BrowseArguments(const std::string& result, const std::string& extra = "")
{
    return "<UpdateID>7</UpdateID>" + extra + "<Result>" + EscapeText(result)
        + "</Result><TotalMatches>10</TotalMatches><NumberReturned>3</NumberReturned>";
}

// Each level repeats the one below ten times, so lol9 would expand to 1,000,000,000 copies of
// "lol", three billion characters.
std::string BillionLaughsDoctype(const std::string& root)
{
    std::string doctype = "<!DOCTYPE " + root + " [<!ENTITY lol0 \"lol\">";
    for (int level = 1; level <= 9; ++level) {
        doctype += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            doctype += "&lol" + std::to_string(level - 1) + ";";
        doctype += "\">";
    }
    return doctype + "]>";
}

// A Browse action held by the test, with the recording sink, fed the body; the calls the
// sink saw once the outcome came.
std::vector<std::wstring> ReadBrowseResponse(const std::string& body, std::size_t pieceSize)
{
    ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    UpnpAction* action = nullptr;
    EXPECT_EQ(S_OK, UpnpActionFactory::Browse(&action, nullptr, uaiBrowse, usiContentDirectory));
    action->AddHolder();
    EXPECT_EQ(S_OK, action->SetSink(nullptr, sink->Identity()));
    // Even a malformed body must be accepted here without an error: the parse runs apart from this
    // call, and its failure is reported through the sink.
    EXPECT_TRUE(FeedInPieces(*action, body, pieceSize));
    EXPECT_TRUE(sink->WaitForOutcome());
    action->ReleaseHolder();
    // A response must end in exactly one outcome, whether it succeeded or failed.
    EXPECT_EQ(1u, sink->Outcomes());
    return sink->Calls();
}

}

TEST(SoapResponseTest, BrowseResponsesFedInPieces)
{
    std::string three = DidlItems({"One", "Two", "Three"});
    std::string good = ResponseEnvelope("Browse", BrowseArguments(three));
    std::vector<std::wstring> delivered = {L"object One", L"object Two", L"object Three", L"browse 10 3 7"};
    std::string withHeader = good;
    // The header is well-formed XML, yet the response is expected to fail: the parser wants the
    // body as the envelope's first child.
    withHeader.insert(withHeader.find("<s:Body>"), "<s:Header><x>1</x></s:Header>");
    std::string emoji = "\xF0\x9F\x98\x80";
    std::vector<std::wstring> accentAndEmoji = {L"object \u00E9", L"object \U0001F600", L"browse 10 3 7"};
    // Escaping reads UTF-8: the bytes go in afterwards.
    std::string badBytes = ResponseEnvelope("Browse", BrowseArguments(DidlItems({"One", "Bad @", "Three"})));
    // C3 opens a two-byte sequence that 28 cannot continue, and FF does not occur in UTF-8 at all.
    // Item One lies before these bytes and is still delivered.
    badBytes.replace(badBytes.find('@'), 1, "\xC3\x28 \xFF");
    // Errors in the envelope fail the response, while errors in the DIDL text inside the Result
    // only end the objects early and the numbers still arrive. A Result sent as markup has no text
    // of its own, so it yields no objects. An encoding declared inside the Result is ignored,
    // because that text was already decoded with the envelope. In the last case the offset is
    // reduced by the part cut off in front, and the 11 characters replaced are "<UpdateID>7".
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::wstring> calls;
    } cases[] = {
        {"arguments in any order", good, delivered},
        {"extra element ignored", ResponseEnvelope("Browse", BrowseArguments(three, "<Extra>x</Extra>")), delivered},
        {"header before the body", withHeader, {Failed}},
        {"duplicated UpdateID", ResponseEnvelope("Browse", BrowseArguments(three, "<UpdateID>8</UpdateID>")), {Failed}},
        {"empty body", "", {Failed}},
        {"truncated envelope", good.substr(0, good.find("<Result>") + 20), {Failed}},
        // An answer that breaks off or goes wrong still hands on the objects it completed.
        {"cut after an object", good.substr(0, good.find("Two")), {L"object One", Failed}},
        {"bytes that are no UTF-8 after an object", badBytes, {L"object One", Failed}},
        {"fault sent with 200",
         "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
         "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
         "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701</errorCode></UPnPError>"
         "</detail></s:Fault></s:Body></s:Envelope>",
         {Failed}},
        {"Result sent as markup",
         ResponseEnvelope("Browse",
                          "<Result>" + three
                              + "</Result><NumberReturned>3</NumberReturned>"
                                "<TotalMatches>10</TotalMatches><UpdateID>7</UpdateID>"),
         {L"browse 10 3 7"}},
        {"malformed Result",
         ResponseEnvelope("Browse", BrowseArguments(DidlItems({"One", "Two", "Bad</dc:titl>"}))),
         {L"object One", L"object Two", L"browse 10 3 7"}},
        {"Result declaring UTF-16",
         ResponseEnvelope(
             "Browse", BrowseArguments(DidlItems({"\xC3\xA9", emoji}, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>"))),
         accentAndEmoji},
        {"Result declaring ISO-8859-1",
         ResponseEnvelope(
             "Browse",
             BrowseArguments(DidlItems({"\xC3\xA9", emoji}, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"))),
         accentAndEmoji},
        {"billion laughs in the envelope",
         "<?xml version=\"1.0\"?>" + BillionLaughsDoctype("s:Envelope")
             + good.substr(good.find("<s:Envelope"))
                   .replace(good.find("<UpdateID>7") - good.find("<s:Envelope"), 11, "<UpdateID>&lol9;"),
         {Failed}},
    };
    for (const Case& c : cases) {
        // Single bytes cut every tag, entity and multi-byte character at each possible place. Size
        // 0 selects random pieces, which come out the same on every run because the seed is fixed.
        for (std::size_t pieceSize : {std::size_t{1}, std::size_t{0}}) {
            SCOPED_TRACE(std::string(c.name) + (pieceSize ? " (bytewise)" : " (random pieces)"));
            EXPECT_EQ(c.calls, ReadBrowseResponse(c.body, pieceSize));
        }
    }
}

// Unlike the same attack on the envelope, this one must leave the response successful, with the
// numbers as the last call. Expanding any entity from lol1 upwards would put "lollol" into a
// title, so its absence from the calls is what is checked.
TEST(SoapResponseTest, BillionLaughsInsideTheResultExpandsNothing)
{
    std::string result = BillionLaughsDoctype("DIDL-Lite") + DidlItems({"&lol9;"}).replace(0, 0, "");
    std::vector<std::wstring> calls = ReadBrowseResponse(ResponseEnvelope("Browse", BrowseArguments(result)), 0);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(L"browse 10 3 7", calls.back());
    for (const std::wstring& call : calls)
        EXPECT_EQ(std::wstring::npos, call.find(L"lollol"));
}

// Search answers carry the same arguments as Browse, so the body builder is reused; what differs
// is the outcome call, recorded as "search" and not "browse".
TEST(SoapResponseTest, SearchDeliversOnSearch)
{
    ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    UpnpAction* action = nullptr;
    ASSERT_EQ(S_OK, UpnpActionFactory::Search(&action, nullptr, uaiSearch, usiContentDirectory));
    action->AddHolder();
    ASSERT_EQ(S_OK, action->SetSink(nullptr, sink->Identity()));
    std::string body = ResponseEnvelope("Search", BrowseArguments(DidlItems({"Found"})));
    ASSERT_TRUE(FeedInPieces(*action, body, 0));
    ASSERT_TRUE(sink->WaitForOutcome());
    action->ReleaseHolder();
    EXPECT_EQ((std::vector<std::wstring>{L"object Found", L"search 10 3 7"}), sink->Calls());
}

TEST(SoapResponseTest, CancelWhileTheParseWaitsForMoreBody)
{
    class Token final : public ComObject<ICancelToken> {
    public:
        HRESULT IsCancelled(BOOL* cancelled) override
        {
            *cancelled = flag.load();
            return S_OK;
        }
        // Atomic because the test sets it while a worker may be asking for it.
        std::atomic<BOOL> flag{FALSE};
    };
    std::vector<std::string> titles;
    for (int i = 1; i <= 30; ++i)
        titles.push_back("T" + std::to_string(i));
    std::string body = ResponseEnvelope("Browse", BrowseArguments(DidlItems(titles)));
    // Into the 25th item: the parser has objects to hand on, then waits for more body.
    std::string firstPart = body.substr(0, body.find(EscapeText("<item id=\"25\"")) + 20);
    // Both ways of cancelling must have the same effect. In the CancelResponse round the token is
    // still passed in but stays unset.
    for (bool byToken : {true, false}) {
        SCOPED_TRACE(byToken ? "cancel token" : "CancelResponse");
        ComPtr<Token> token = MakeComObject<Token>();
        ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
        // Constructed directly, since the token is a constructor argument that the factory call
        // used elsewhere here does not take.
        auto* action = new CdsBrowseAction(nullptr, uaiBrowse, usiContentDirectory, token.Get());
        action->AddHolder();
        ASSERT_EQ(S_OK, action->SetSink(nullptr, sink->Identity()));
        ASSERT_EQ(S_OK, action->OnResponseData(firstPart.data(), firstPart.size(), false));
        // Waiting for ten objects makes sure the cancel hits a parse that is under way and has
        // already delivered something.
        ASSERT_TRUE(sink->WaitForObjects(10));
        // No further body is fed before the outcome, so the cancel itself has to end the parse's
        // wait. CancelResponse is called from a separate thread, which is joined so that the call
        // has returned before the test goes on.
        if (byToken)
            token->flag = TRUE;
        else
            std::thread([action] { action->CancelResponse(); }).join();
        ASSERT_TRUE(sink->WaitForOutcome());
        std::vector<std::wstring> calls = sink->Calls();
        EXPECT_EQ(Failed, calls.back());
        // The objects delivered before the cancel stay delivered, in order.
        std::vector<std::wstring> delivered = sink->Titles();
        // At least the ten waited for have arrived. The 25th item was cut in its start tag, so at
        // most 24 can be complete.
        ASSERT_GE(delivered.size(), 10u);
        ASSERT_LT(delivered.size(), 25u);
        for (std::size_t i = 0; i < delivered.size(); ++i)
            EXPECT_EQ(L"T" + std::to_wstring(i + 1), delivered[i]);
        // Bytes that still arrive are dropped.
        std::string rest = body.substr(firstPart.size());
        EXPECT_EQ(S_OK, action->OnResponseData(rest.data(), rest.size(), true));
        action->ReleaseHolder();
    }
}

TEST(SoapResponseTest, ActionWithoutStreamingIsParsedOnTheCallingThread)
{
    ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    UpnpAction* action = nullptr;
    ASSERT_EQ(S_OK, UpnpActionFactory::GetSystemUpdateID(&action, nullptr, uaiGetSystemUpdateID, usiContentDirectory));
    action->AddHolder();
    ASSERT_EQ(S_OK, action->SetSink(nullptr, sink->Identity()));
    std::string body = ResponseEnvelope("GetSystemUpdateID", "<Id>4711</Id>");
    // The sink is read straight after this call without a wait, which holds only if the parse and
    // the delivery finish before it returns.
    ASSERT_EQ(S_OK, action->OnResponseData(body.data(), body.size(), true));
    EXPECT_EQ(std::vector<std::wstring>{L"system-update-id 4711"}, sink->Calls());
    // Just the test's own holder is left, so no job has kept the action.
    EXPECT_EQ(1u, action->Holders());
    action->ReleaseHolder();
}

TEST(SoapResponseTest, AResultJobThatCannotStartFailsTheResponse)
{
    class NothingJob final : public SoapJob {
    public:
        void Run() override {}
    };
    ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    UpnpAction* action = nullptr;
    ASSERT_EQ(S_OK, UpnpActionFactory::Browse(&action, nullptr, uaiBrowse, usiContentDirectory));
    action->AddHolder();
    ASSERT_EQ(S_OK, action->SetSink(nullptr, sink->Identity()));
    std::string body = ResponseEnvelope("Browse", BrowseArguments(DidlItems({"One"})));
    std::size_t resultStart = body.find("<Result>");
    // Stopping short of the Result starts the parse job while the pool still accepts work, but
    // gives no cause yet to submit the Result job.
    ASSERT_EQ(S_OK, action->OnResponseData(body.data(), resultStart, false));
    // The shutdown waits for the parse job, which waits for more body; meanwhile the pool
    // refuses every submission, the Result job's too.
    SoapWorkerPool& pool = SoapWorkerPool::Instance();
    // Shutdown runs on its own thread because it blocks until the parse job ends, and that job
    // needs the bytes this thread feeds below.
    std::thread shutdown([&pool] { pool.Shutdown(false); });
    NothingJob probe;
    UniqueHandle probeDone(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // A refused probe is the sign that the shutdown has begun. An accepted probe is waited for
    // before the next round, since the same job and event are used again and both live on this
    // stack.
    for (;;) {
        ResetEvent(probeDone.Get());
        if (FAILED(pool.Submit(&probe, probeDone.Get())))
            break;
        WaitForSingleObject(probeDone.Get(), INFINITE);
    }
    std::string rest = body.substr(resultStart);
    // These bytes begin with the Result tag, so the parser now tries to submit the Result job and
    // is refused. The call itself still succeeds; the failure comes as the outcome, with no object
    // before it.
    ASSERT_EQ(S_OK, action->OnResponseData(rest.data(), rest.size(), true));
    ASSERT_TRUE(sink->WaitForOutcome());
    shutdown.join();
    EXPECT_EQ(std::vector<std::wstring>{Failed}, sink->Calls());
    action->ReleaseHolder();
}
