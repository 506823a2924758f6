/*
 * Drives SOAP requests from the control point to a scripted HTTP server and checks what comes back
 * to the action and its sink. A test first has the device discovered, takes the service from its
 * record, then invokes an action on the chain while a route plays the answer. Actions are counted
 * by holders: the test keeps one count, and once that is the last one left the control point is
 * done with the action. Outcomes are therefore read after waiting for the release or for the
 * sink's outcome, since the answers arrive on another thread.
 */
#include "ControlPointHelpers.h"

#include "platform/com/Stream.h"
#include "platform/microstack/TextHelpers.h"
#include "platform/net/TcpSocket.h"
#include "upnp/soap/CdsResultAction.h"
#include "upnp/soap/SoapEnvelope.h"
#include "upnp/soap/SoapTestHelpers.h"
#include "upnp/soap/UpnpActionFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

using control_test::CodeRecordingAction;
using control_test::ControlPointFixture;
using control_test::MediaServerDescription;
using control_test::MinimalScpd;
using control_test::ServiceElement;
using control_test::WaitUntil;

using control_test::ContentDirectory;

// The flag is atomic because the test changes it while the request or the parse job may be asking
// for it.
class CancelToken final : public ComObject<ICancelToken> {
public:
    HRESULT IsCancelled(BOOL* cancelled) override
    {
        *cancelled = flag.load();
        return S_OK;
    }
    std::atomic<BOOL> flag{FALSE};
};

std::string Answer(const char* status, const std::string& body)
{
    // Content-Length is taken from the body itself, so a truncated envelope is still a complete
    // HTTP message and fails in the parser, not in the transport.
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Sets up one device, dev1, with one service and gives the tests a way to invoke actions on it and
// to see when they have been let go.
class UpnpControlPointSoapTest : public ControlPointFixture {
protected:
    // A server whose ContentDirectory is controlled at controlUrl, with its events on
    // this server too (a removal cancels the requests to it).
    UpnpService* FindServer(const std::string& controlUrl)
    {
        Serve(
            "/desc.xml",
            MediaServerDescription(Url("/"), "dev1", ServiceElement(ContentDirectory, "/cds.xml", controlUrl, "/evt")));
        Serve("/cds.xml", MinimalScpd);
        Discover("dev1", true, Url("/desc.xml"), 100);
        // The record is looked up only after the announcement, which comes once the service
        // description has been read. Callers must check for null.
        if (!sink.WaitFor(1))
            return nullptr;
        return Records().at("dev1")->FindService(ContentDirectory);
    }

    // The test holds one count of the action while the control point has it.
    void Invoke(UpnpService* service, UpnpAction& action, const std::string& body = "<s:Envelope/>")
    {
        // The default body is a placeholder for tests whose routes look only at the path. The
        // arguments are captured by reference, so they must outlive the call on the chain.
        server.OnChain([&] { controlPoint->InvokeAction(service, "Browse", body, &action); });
    }

    // A Browse with the recorder as its sink, invoked on the service; null when it
    // cannot be made.
    UpnpAction* BrowseTo(UpnpService* service, RecordingSink* recorder)
    {
        // On success the caller owns one count and must call ReleaseHolder; on failure the count
        // is dropped here and null is returned.
        UpnpAction* browse = nullptr;
        if (FAILED(UpnpActionFactory::Browse(&browse, nullptr, uaiBrowse, usiContentDirectory)))
            return nullptr;
        // The count is taken before SetSink and Invoke, so the action cannot vanish while the test
        // still uses the pointer.
        browse->AddHolder();
        if (FAILED(browse->SetSink(nullptr, recorder->Identity()))) {
            browse->ReleaseHolder();
            return nullptr;
        }
        Invoke(service, *browse);
        return browse;
    }

    // One holder left means the test's own count, so the request and any parse job have finished
    // with the action.
    static bool Released(UpnpAction& action)
    {
        return WaitUntil([&] { return action.Holders() == 1; });
    }
};

TEST_F(UpnpControlPointSoapTest, ABrowseIsPostedAsTheEnvelopeWriterWroteIt)
{
    UpnpService* service = FindServer("/ctl/cds");
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->controlUrl, Url("/ctl/cds"));
    // The handler fulfils the promise, so a second POST would throw from set_value; the test thus
    // also relies on one request being sent.
    std::promise<std::string> posted;
    Route("/ctl/cds", [&](WebConnection& connection, const HttpMessage& request) {
        posted.set_value(request.Write());
        // An empty 500 is enough to complete the action, as the test is about the request and not
        // the answer.
        connection.SendRaw(Answer("500 Internal Server Error", ""), true);
    });
    auto* browse = new CdsBrowseAction(nullptr, uaiBrowse, usiContentDirectory, nullptr);
    browse->AddHolder();
    browse->objectId = L"0";
    browse->browseFlag = ubfBrowseDirectChildren;
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf()), S_OK);
    // The body comes from the real envelope writer, so the comparison below shows that the control
    // point posts those bytes unchanged and with the matching length.
    ASSERT_EQ(Soap::WriteRequest(*browse, stream.Get()), S_OK);
    const std::string body = test_support::ReadWholeStream(stream.Get());
    ASSERT_NE(body.find("<ObjectID>0</ObjectID>"), std::string::npos);
    Invoke(service, *browse, body);
    // get blocks without a time limit until the handler has seen the request. The whole text is
    // compared, so header order and spelling count too.
    EXPECT_EQ(posted.get_future().get(),
              "POST /ctl/cds HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port())
                  + "\r\nUser-Agent: WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783, Lumaro\r\n"
                    "SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"\r\n"
                    "Content-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: "
                  + std::to_string(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(Released(*browse));
    browse->ReleaseHolder();

    // A control URL without a port goes to port 80.
    UrlParts parts;
    // Checked on the parser alone, since a test server cannot count on having port 80.
    ASSERT_TRUE(SplitUrl("http://10.0.0.2/ctl/cds", parts));
    EXPECT_EQ(parts.port, 80);
    EXPECT_EQ(parts.path, "/ctl/cds");
}

TEST_F(UpnpControlPointSoapTest, AFaultReachesTheSinkAsTheErrorOfItsCode)
{
    const std::string fault = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
                              "<detail><u:UPnPError xmlns:u=\"urn:schemas-upnp-org:control-1-0\"><u:errorCode>701"
                              "</u:errorCode></u:UPnPError></detail></s:Fault></s:Body></s:Envelope>";
    UpnpService* service = FindServer("/ctl");
    ASSERT_NE(service, nullptr);
    Route("/ctl", [&](WebConnection& connection, const HttpMessage&) {
        connection.SendRaw(Answer("500 Internal Server Error", fault), true);
    });
    ComPtr<RecordingSink> recorder = MakeComObject<RecordingSink>();
    UpnpAction* browse = BrowseTo(service, recorder.Get());
    ASSERT_NE(browse, nullptr);
    ASSERT_TRUE(recorder->WaitForOutcome());
    // The UPnP code sits in the low 16 bits of the result: 701 is 0x2BD, which gives 0x889102BD.
    EXPECT_EQ(recorder->Calls(), std::vector<std::wstring>{L"error 0x889102BD"});
    ASSERT_TRUE(Released(*browse));
    browse->ReleaseHolder();
}

// Each row pairs a raw answer with the code the action should record. A fault's own errorCode wins
// over the HTTP status, a failure without a fault becomes 500 even when the status was 404, a
// readable answer gives 0, and a 200 whose envelope breaks off gives UpnpUnreadableResponse.
TEST_F(UpnpControlPointSoapTest, AnswersCompleteTheActionWithTheirCode)
{
    UpnpService* service = FindServer("/ctl");
    ASSERT_NE(service, nullptr);
    const struct {
        const char* what;
        std::string answer;
        int outcome;
    } cases[] = {
        {"fault 718",
         Answer("500 Internal Server Error",
                "<Envelope><Body><Fault><detail><UPnPError><errorCode>718"
                "</errorCode></UPnPError></detail></Fault></Body></Envelope>"),
         718},
        {"500 without a body", Answer("500 Internal Server Error", ""), 500},
        {"404 with HTML", Answer("404 Not Found", "<html><body>Not here</body></html>"), 500},
        {"200 with the answer", Answer("200 OK", ResponseEnvelope("DestroyObject", "")), 0},
        {"200 with garbage", Answer("200 OK", "<s:Envelope"), UpnpUnreadableResponse},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // The route is set anew for each row; the previous action has been released by then, so no
        // earlier request can pick up the wrong answer.
        Route("/ctl", [&](WebConnection& connection, const HttpMessage&) { connection.SendRaw(test.answer, true); });
        std::atomic<int> destroyed{0};
        auto* action = new CodeRecordingAction(false, &destroyed);
        action->AddHolder();
        Invoke(service, *action);
        ASSERT_TRUE(Released(*action));
        // Comparing the whole list also catches an action that was completed twice.
        EXPECT_EQ(action->Outcomes(), std::vector<int>{test.outcome});
        action->ReleaseHolder();
        // Exactly one destruction after the last release shows that the holder count was balanced:
        // neither leaked nor dropped too often.
        EXPECT_EQ(destroyed, 1);
    }
}

TEST_F(UpnpControlPointSoapTest, RequestsWithoutAnAnswerCompleteWithTheClientsCode)
{
    UpnpService* service = FindServer("/ctl");
    ASSERT_NE(service, nullptr);
    std::atomic<int> destroyed{0};

    // Nothing listens at the control URL.
    UniqueFd reserved;
    std::uint16_t port = 0;
    std::uint32_t address = 0;
    // Port 0 lets the system pick a free port. Closing the socket again leaves an address where a
    // connection is refused.
    ASSERT_EQ(ListenTcp(htonl(INADDR_LOOPBACK), 0, 1, reserved), S_OK);
    ASSERT_TRUE(LocalAddressOf(reserved.Get(), &address, &port));
    reserved.Reset();
    // Only the control URL is changed, and it is put back afterwards so that the next case reaches
    // the test server again.
    const std::string working = service->controlUrl;
    service->controlUrl = "http://127.0.0.1:" + std::to_string(port) + "/ctl";
    auto* refused = new CodeRecordingAction(false, &destroyed);
    refused->AddHolder();
    Invoke(service, *refused);
    ASSERT_TRUE(Released(*refused));
    // A refused connection completes the action with -1, once.
    EXPECT_EQ(refused->Outcomes(), std::vector<int>{-1});
    refused->ReleaseHolder();
    service->controlUrl = working;

    // Held until the device goes: the removal cancels requests to its event host.
    std::atomic<bool> arrived{false};
    // The handler notes the arrival and sends nothing, which leaves the request outstanding until
    // something cancels it.
    Route("/ctl", [&](WebConnection&, const HttpMessage&) { arrived = true; });
    auto* cancelled = new CodeRecordingAction(false, &destroyed);
    cancelled->AddHolder();
    Invoke(service, *cancelled);
    // The byebye must come after the request has reached the server, or this would not test the
    // cancelling of a request in flight.
    ASSERT_TRUE(WaitUntil([&] { return arrived.load(); }));
    EXPECT_EQ(controlPoint->LiveRootCount(), 1u);
    Discover("dev1", false, "", 0);
    ASSERT_TRUE(Released(*cancelled));
    EXPECT_EQ(cancelled->Outcomes(), std::vector<int>{WebClient::Cancelled});
    cancelled->ReleaseHolder();
    // With the cancelled request gone, nothing keeps the removed device alive and the count falls
    // to zero.
    EXPECT_TRUE(WaitUntil([&] { return controlPoint->LiveRootCount() == 0; }));

    // Without a service nothing is sent, the action is not completed and the control
    // point's count is dropped again.
    auto* dropped = new CodeRecordingAction(false, &destroyed);
    dropped->AddHolder();
    Invoke(nullptr, *dropped);
    // Checked without waiting, as nothing was sent that could still hold the action.
    EXPECT_EQ(dropped->Holders(), 1u);
    EXPECT_TRUE(dropped->Outcomes().empty());
    dropped->ReleaseHolder();
    // One destruction for each of the three actions: refused, cancelled and dropped.
    EXPECT_EQ(destroyed, 3);
}

TEST_F(UpnpControlPointSoapTest, ABrowseAnswerInOneBytePiecesDeliversItsObjectsThenOnBrowse)
{
    // The DIDL text is escaped because it travels as character data inside Result, so the parser
    // has to decode entities that are split across pieces.
    const std::string answer =
        ResponseEnvelope("Browse",
                         "<Result>" + EscapeText(DidlItems({"One", "Two"}))
                             + "</Result><NumberReturned>2</NumberReturned><TotalMatches>2</TotalMatches><UpdateID>7"
                               "</UpdateID>");
    UpnpService* service = FindServer("/ctl");
    ASSERT_NE(service, nullptr);
    Route("/ctl", [&](WebConnection& connection, const HttpMessage&) {
        connection.SendStreamHead(200, "OK", "");
        // One byte per piece puts a boundary inside every tag and entity, so any parser state lost
        // between pieces would show.
        for (char byte : answer)
            connection.SendBody(std::string(1, byte), false);
        // The empty last piece marks the end of the body.
        connection.SendBody("", true);
    });
    ComPtr<RecordingSink> recorder = MakeComObject<RecordingSink>();
    UpnpAction* browse = BrowseTo(service, recorder.Get());
    ASSERT_NE(browse, nullptr);
    ASSERT_TRUE(recorder->WaitForOutcome());
    // The numbers are NumberReturned, TotalMatches and UpdateID. The objects must come first and
    // in document order, with the summary after them.
    EXPECT_EQ(recorder->Calls(), (std::vector<std::wstring>{L"object One", L"object Two", L"browse 2 2 7"}));
    ASSERT_TRUE(Released(*browse));
    browse->ReleaseHolder();
}

TEST_F(UpnpControlPointSoapTest, ACancelWhileTheAnswerStreamsCompletesOnceWithMinusTwo)
{
    UpnpService* service = FindServer("/ctl");
    ASSERT_NE(service, nullptr);
    // Cancelled before the answer's first piece reaches the action, or while the parse
    // job reads it: either way the sink hears one outcome.
    for (const bool whileParsing : {false, true}) {
        SCOPED_TRACE(whileParsing ? "cancelled while the parse runs" : "cancelled before the answer");
        // The shared pointer keeps the connection usable after the handler has returned, and the
        // lock guards it because the handler and the test run on different threads.
        std::shared_ptr<WebConnection> held;
        std::mutex heldLock;
        Route("/ctl", [&](WebConnection& connection, const HttpMessage&) {
            connection.SendStreamHead(200, "OK", "");
            connection.SendBody("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">", false);
            std::lock_guard hold(heldLock);
            held = connection.shared_from_this();
        });
        ComPtr<CancelToken> token = MakeComObject<CancelToken>();
        ComPtr<RecordingSink> recorder = MakeComObject<RecordingSink>();
        auto* browse = new CdsBrowseAction(nullptr, uaiBrowse, usiContentDirectory, token.Get());
        browse->AddHolder();
        ASSERT_EQ(browse->SetSink(nullptr, recorder->Identity()), S_OK);
        // In the first pass the token is already cancelled when the action is invoked; in the
        // second it stays clear until the parse job is known to hold the action.
        token->flag = !whileParsing;
        Invoke(service, *browse);
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard hold(heldLock);
            return held != nullptr;
        }));
        if (whileParsing) {
            // The test's count, the request's and the parse job's.
            ASSERT_TRUE(WaitUntil([&] { return browse->Holders() == 3; }));
            // The flag is raised before the next piece is sent, so the parser finds the cancel in
            // place when that piece wakes it.
            token->flag = TRUE;
            server.OnChain([&] { held->SendBody("<s:Body>", false); });
        }
        ASSERT_TRUE(recorder->WaitForOutcome());
        ASSERT_TRUE(Released(*browse));
        // Both passes end in a single E_FAIL at the sink, with no objects and no browse summary.
        EXPECT_EQ(recorder->Calls(), std::vector<std::wstring>{L"error 0x80004005"});
        browse->ReleaseHolder();
    }
}

} // namespace
