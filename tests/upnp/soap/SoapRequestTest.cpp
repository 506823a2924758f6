/*
 * Drives a SoapRequest over a real local connection and compares the bytes a client receives. For
 * each HTTP request the server's handler creates a SoapRequest and a Browse action tied to it,
 * holds the action while the test's script runs, then releases it. The script plays the action's
 * part by writing the Result, ending arguments or failing, and the client reads until the
 * connection closes. Scripts capture test variables by reference, so a test changes such a
 * variable between two answers to run another variant on the same server.
 */
#include "upnp/soap/SoapRequest.h"

#include "platform/microstack/WebHelpers.h"
#include "upnp/soap/HttpAnswerHelpers.h"
#include "upnp/soap/UpnpAction.h"
#include "upnp/soap/UpnpActionFactory.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using web_test::RawClient;
using web_test::TestServer;

// Each request to the server runs the script with a new SoapRequest over its connection
// and a Browse action answering through it.
class SoapRequestServer : public TestServer {
public:
    // The handler keeps its own copy of the script, but whatever the script captured by reference
    // must outlive the server. The ASSERT macros leave the enclosing function with a plain return,
    // so they work here only because the lambda returns void.
    explicit SoapRequestServer(std::function<void(SoapRequest&, WebConnection&)> script)
    {
        handler->onRequest = [script](WebConnection& connection, const HttpMessage&) {
            std::unique_ptr<SoapRequest> request;
            ASSERT_EQ(S_OK,
                      SoapRequest::Create(uaiBrowse, {}, FALSE, connection.shared_from_this(), std::nullopt, &request));
            UpnpAction* action = nullptr;
            ASSERT_EQ(S_OK, UpnpActionFactory::Browse(&action, request.get(), uaiBrowse, usiContentDirectory));
            // The holder keeps the action alive while the script runs, whatever the request does
            // with it in the meantime.
            action->AddHolder();
            script(*request, connection);
            action->ReleaseHolder();
            // Once the last holder is gone the request must have dropped its pointer to the
            // action, or it would dangle.
            EXPECT_EQ(nullptr, request->Action());
        };
    }

    // The POST carries no body, as the script stands in for what a parsed request would trigger.
    // Asking for the connection to close gives ReadToClose an end even where the answer states no
    // length.
    std::string Answer(const char* version = "HTTP/1.1")
    {
        RawClient client(Port());
        client.Write(std::string("POST /ContentDirectory/control ") + version
                     + "\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        return client.ReadToClose();
    }
};

TEST(SoapRequest, WriteCarriesSequencesSplitAcrossPieces)
{
    // The two bytes of the accented letter sit at offsets 30 and 31 and the four of the emoji at
    // 33 to 36, so splits at 31, 34, 35 and 36 cut a character. The bare ampersand and angle
    // bracket check that plain text is escaped on the way out.
    const std::string didl = "<DIDL-Lite><item><dc:title>Caf\xC3\xA9 \xF0\x9F\x98\x80 &<</dc:title></item></DIDL-Lite>";
    std::size_t split = 0;
    SoapRequestServer server([&](SoapRequest& request, WebConnection&) {
        ULONG written = 0;
        ASSERT_EQ(S_OK, request.Write(didl.data(), static_cast<ULONG>(split), &written));
        EXPECT_EQ(split, written);
        ASSERT_EQ(S_OK, request.Write(didl.data() + split, static_cast<ULONG>(didl.size() - split), &written));
        EXPECT_EQ(didl.size() - split, written);
        ASSERT_EQ(S_OK, request.EndArgument(L"Result"));
        ASSERT_EQ(S_OK, request.EndResponse());
    });
    // With the split at the end, the first write carries the whole text and the second zero bytes.
    // This answer is the reference for the other splits.
    split = didl.size();
    const soap_test::HttpAnswer whole = soap_test::SplitAnswer(server.Answer());
    ASSERT_TRUE(whole.complete);
    EXPECT_NE(std::string::npos,
              whole.body.find("<Result>&lt;DIDL-Lite&gt;&lt;item&gt;&lt;dc:title&gt;Caf\xC3\xA9 "
                              "\xF0\x9F\x98\x80 &amp;&lt;&lt;/dc:title&gt;"));
    // Split 0 makes the first write the empty one, which must not change the answer either.
    for (split = 0; split < didl.size(); ++split) {
        const soap_test::HttpAnswer pieces = soap_test::SplitAnswer(server.Answer());
        EXPECT_TRUE(pieces.complete) << split;
        EXPECT_EQ(whole.body, pieces.body) << split;
    }
}

TEST(SoapRequest, ResponseLeavesInChunksWithTheSoapHead)
{
    SoapRequestServer server([](SoapRequest& request, WebConnection&) {
        ASSERT_EQ(S_OK, request.Write("<DIDL-Lite/>", 12, nullptr));
        // An incomplete sequence left at the end of the Result becomes U+FFFD.
        ASSERT_EQ(S_OK, request.Write("\xE2\x82", 2, nullptr));
        ASSERT_EQ(S_OK, request.EndArgument(L"Result"));
        ASSERT_EQ(S_OK, request.WriteArgument(L"NumberReturned", L"0"));
        ASSERT_EQ(S_OK, request.EndResponse());
    });
    const soap_test::HttpAnswer answer = soap_test::SplitAnswer(server.Answer());
    EXPECT_EQ("HTTP/1.1 200 OK\r\nEXT:\r\nCONTENT-TYPE: text/xml; charset=\"utf-8\"\r\n"
              "SERVER: WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783\r\nTransfer-Encoding: chunked\r\n\r\n",
              answer.head);
    EXPECT_TRUE(answer.complete);
    // The number of chunks is part of the expectation, so a change in how writes are grouped for
    // sending shows up here.
    EXPECT_EQ(4, answer.chunks);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
              "<s:Envelope s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
              "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
              "<u:BrowseResponse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">"
              "<Result>&lt;DIDL-Lite/&gt;\xEF\xBF\xBD</Result><NumberReturned>0</NumberReturned>"
              "</u:BrowseResponse></s:Body></s:Envelope>",
              answer.body);

    // HTTP/1.0 has no chunked coding, so the body must follow the head bare and its end is marked
    // by the connection closing.
    const std::string raw10 = server.Answer("HTTP/1.0");
    EXPECT_EQ(std::string::npos, raw10.find("Transfer-Encoding"));
    EXPECT_NE(std::string::npos, raw10.find("\r\n\r\n<?xml version=\"1.0\""));
    EXPECT_TRUE(raw10.ends_with("</s:Envelope>"));
}

TEST(SoapRequest, FaultsBeforeAndAfterTheHead)
{
    bool afterHead = false;
    // In the first round nothing has been sent, so Fail can still choose a 500 status with the
    // UPnP error in its body. In the second round BeginResponse has already sent the 200 head.
    SoapRequestServer server([&](SoapRequest& request, WebConnection&) {
        if (afterHead) {
            ASSERT_EQ(S_OK, request.BeginResponse());
        }
        request.Fail(701, "no such object");
    });
    const std::string fault = server.Answer();
    EXPECT_TRUE(fault.starts_with("HTTP/1.1 500 Internal\r\nContent-Length: "));
    EXPECT_NE(std::string::npos, fault.find("<errorCode>701</errorCode><errorDescription>no such object<"));

    // A second head cannot follow the first: the connection closes, the answer incomplete.
    afterHead = true;
    const soap_test::HttpAnswer broken = soap_test::SplitAnswer(server.Answer());
    EXPECT_TRUE(broken.head.starts_with("HTTP/1.1 200 OK"));
    EXPECT_FALSE(broken.complete);
    EXPECT_EQ(std::string::npos, broken.body.find("500 Internal"));
}

TEST(SoapRequest, DetachedRequestWritesGoNowhere)
{
    // After Detach the calls still report success, so an action in the middle of its answer needs
    // no special path. The client receiving exactly the raw text shows that none of them put a
    // byte on the connection.
    SoapRequestServer server([](SoapRequest& request, WebConnection& connection) {
        request.Detach();
        EXPECT_FALSE(request.IsConnected());
        EXPECT_EQ(S_OK, request.Write("<DIDL-Lite/>", 12, nullptr));
        EXPECT_EQ(S_OK, request.EndArgument(L"Result"));
        EXPECT_EQ(S_OK, request.EndResponse());
        connection.SendRaw("nothing else", true);
    });
    EXPECT_EQ("nothing else", server.Answer());
}

} // namespace
