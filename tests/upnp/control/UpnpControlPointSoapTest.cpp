#include "ControlPointHelpers.h"

#include "platform/microstack/TextHelpers.h"
#include "platform/net/TcpSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

using control_test::ControlPointFixture;
using control_test::MediaServerDescription;
using control_test::MinimalScpd;
using control_test::RecordingAction;
using control_test::ServiceElement;
using control_test::WaitUntil;

constexpr const char* ContentDirectory = "urn:schemas-upnp-org:service:ContentDirectory:1";
const std::string BrowseBody = control_test::BrowseRequestBody("0");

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
        if (!sink.WaitFor(1))
            return nullptr;
        return Records().at("dev1")->FindService(ContentDirectory);
    }

    void Invoke(UpnpService* service, RecordingAction& action, const std::string& body = BrowseBody)
    {
        server.OnChain([&] { controlPoint->InvokeAction(service, "Browse", body, &action); });
    }

    // Waits until the control point let go of the action.
    static bool Finished(RecordingAction& action)
    {
        return WaitUntil([&] { return action.holders == 1; });
    }
};

TEST_F(UpnpControlPointSoapTest, TheRequestIsPostedAsWritten)
{
    UpnpService* service = FindServer("/ctl/cds");
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->controlUrl, Url("/ctl/cds"));
    std::promise<std::string> posted;
    Route("/ctl/cds", [&](WebConnection& connection, const HttpMessage& request) {
        posted.set_value(request.Write());
        web_test::AnswerRaw(connection, "");
    });
    RecordingAction action(false);
    Invoke(service, action);
    EXPECT_EQ(posted.get_future().get(),
              "POST /ctl/cds HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port())
                  + "\r\nUser-Agent: WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783, Lumaro\r\n"
                    "SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"\r\n"
                    "Content-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: "
                  + std::to_string(BrowseBody.size()) + "\r\n\r\n" + BrowseBody);
    ASSERT_TRUE(Finished(action));

    // A control URL without a port goes to port 80.
    UrlParts parts;
    ASSERT_TRUE(SplitUrl("http://10.0.0.2/ctl/cds", parts));
    EXPECT_EQ(parts.port, 80);
    EXPECT_EQ(parts.path, "/ctl/cds");
}

TEST_F(UpnpControlPointSoapTest, AnswersOtherThan200CompleteWithTheFaultCode)
{
    const std::string fault = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
                              "<detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701"
                              "</errorCode></UPnPError></detail></s:Fault></s:Body></s:Envelope>";
    const struct {
        const char* status;
        std::string body;
        int code;
    } cases[] = {
        {"500 Internal Server Error", fault, 701},
        {"500 Internal Server Error", "", 500},
        {"404 Not Found", "<html><body>Not here</body></html>", 500},
    };
    UpnpService* service = FindServer("/ctl");
    ASSERT_NE(service, nullptr);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.code);
        Route("/ctl", [&](WebConnection& connection, const HttpMessage&) {
            connection.SendRaw(std::string("HTTP/1.1 ") + test.status
                                   + "\r\nContent-Length: " + std::to_string(test.body.size()) + "\r\n\r\n" + test.body,
                               true);
        });
        RecordingAction action(false);
        Invoke(service, action);
        ASSERT_TRUE(Finished(action));
        EXPECT_EQ(action.Fails(), std::vector<int>{test.code});
        EXPECT_EQ(action.Data(), "");
    }
}

TEST_F(UpnpControlPointSoapTest, RequestsWithoutAnAnswerCompleteWithTheClientsCode)
{
    UpnpService* service = FindServer("/ctl");
    ASSERT_NE(service, nullptr);

    // Nothing listens at the control URL.
    UniqueFd reserved;
    std::uint16_t port = 0;
    std::uint32_t address = 0;
    ASSERT_EQ(ListenTcp(htonl(INADDR_LOOPBACK), 0, 1, reserved), S_OK);
    ASSERT_TRUE(LocalAddressOf(reserved.Get(), &address, &port));
    reserved.Reset();
    const std::string working = service->controlUrl;
    service->controlUrl = "http://127.0.0.1:" + std::to_string(port) + "/ctl";
    RecordingAction refused(false);
    Invoke(service, refused);
    ASSERT_TRUE(Finished(refused));
    EXPECT_EQ(refused.Fails(), std::vector<int>{-1});
    service->controlUrl = working;

    // Held until the device goes: the removal cancels requests to its event host.
    std::atomic<bool> arrived{false};
    Route("/ctl", [&](WebConnection&, const HttpMessage&) { arrived = true; });
    RecordingAction cancelled(false);
    Invoke(service, cancelled);
    ASSERT_TRUE(WaitUntil([&] { return arrived.load(); }));
    EXPECT_EQ(controlPoint->LiveRootCount(), 1u);
    Discover("dev1", false, "", 0);
    ASSERT_TRUE(Finished(cancelled));
    EXPECT_EQ(cancelled.Fails(), std::vector<int>{WebClient::Cancelled});
    EXPECT_TRUE(WaitUntil([&] { return controlPoint->LiveRootCount() == 0; }));

    // Without a service nothing is sent and the action is not completed.
    RecordingAction dropped(false);
    Invoke(nullptr, dropped);
    EXPECT_EQ(dropped.holders, 1);
    EXPECT_TRUE(dropped.Fails().empty());
}

TEST_F(UpnpControlPointSoapTest, AStreamedAnswerIsFedPieceByPiece)
{
    const std::string answer = "<s:Envelope><s:Body><u:BrowseResponse><Result>x</Result></u:BrowseResponse>"
                               "</s:Body></s:Envelope>";
    UpnpService* service = FindServer("/ctl");
    ASSERT_NE(service, nullptr);
    Route("/ctl", [&](WebConnection& connection, const HttpMessage&) {
        connection.SendStreamHead(200, "OK", "");
        for (char byte : answer)
            connection.SendBody(std::string(1, byte), false);
        connection.SendBody("", true);
    });
    for (bool streamed : {true, false}) {
        SCOPED_TRACE(streamed);
        RecordingAction action(streamed);
        Invoke(service, action);
        ASSERT_TRUE(Finished(action));
        EXPECT_EQ(action.Data(), answer);
        EXPECT_EQ(action.ends, 1);
        EXPECT_TRUE(action.Fails().empty());
        EXPECT_EQ(action.destroyed, 0);
    }
}

TEST_F(UpnpControlPointSoapTest, CancelledAndRefusedAnswersCompleteWithMinusTwoOnce)
{
    UpnpService* service = FindServer("/ctl");
    ASSERT_NE(service, nullptr);
    std::shared_ptr<WebConnection> held;
    std::mutex heldLock;
    Route("/ctl", [&](WebConnection& connection, const HttpMessage&) {
        connection.SendStreamHead(200, "OK", "");
        connection.SendBody("<s:Envelope>", false);
        std::lock_guard hold(heldLock);
        held = connection.shared_from_this();
    });
    auto action = std::make_unique<RecordingAction>(true);
    Invoke(service, *action);
    ASSERT_TRUE(WaitUntil([&] { return action->Data() == "<s:Envelope>"; }));
    action->cancelled = true;
    server.OnChain([&] { held->SendBody("<s:Body>", false); });
    ASSERT_TRUE(Finished(*action));
    EXPECT_EQ(action->Fails(), std::vector<int>{-2});
    EXPECT_EQ(action->cancelResponses, 1);
    action->ReleaseHolder();
    EXPECT_EQ(action->destroyed, 1);

    // A body the reader refuses completes with -2 once; the exchange goes on.
    Serve("/ctl", "<s:Envelope/>");
    RecordingAction refused(true);
    refused.refuse = true;
    Invoke(service, refused);
    ASSERT_TRUE(Finished(refused));
    EXPECT_EQ(refused.Fails(), std::vector<int>{-2});
}

} // namespace
