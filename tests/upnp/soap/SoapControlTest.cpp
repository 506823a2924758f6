#include "upnp/soap/SoapControl.h"

#include "platform/microstack/WebHelpers.h"
#include "upnp/soap/HttpAnswerHelpers.h"
#include "upnp/soap/SoapFault.h"

#include <gtest/gtest.h>

namespace {

using web_test::RawClient;

TEST(SoapControl, HeadersAndActionLookup)
{
    struct Case {
        std::vector<HttpHeader> headers;
        bool hasAction;
        std::string name;
        BOOL ownClient;
    };
    const Case cases[] = {
        {{{"SOAPACTION", "\"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\""}}, true, "Browse", FALSE},
        {{{"soapaction", "urn:schemas-upnp-org:service:ContentDirectory:1#Browse"}}, true, "Browse", FALSE},
        {{{"SOAPACTION ", "\"x#Browse\""}}, false, "", FALSE},
        {{{"User-Agent", "Linux/6 UPnP/1.0 LumaroClient/2"}, {"SOAPAction", "\"x#Search\""}}, true, "Search", TRUE},
        {{{"USER-AGENT", "MyLumaro/1 Lumar UPnP/1.0"}}, false, "", FALSE},
    };
    for (const Case& c : cases) {
        const SoapControlHeaders headers = ReadSoapControlHeaders(c.headers);
        EXPECT_EQ(c.hasAction, headers.hasAction) << c.headers.front().value;
        EXPECT_EQ(c.name, headers.actionName) << c.headers.front().value;
        EXPECT_EQ(c.ownClient, headers.ownClient) << c.headers.front().value;
    }
    EXPECT_EQ(uaiBrowse, FindControlAction("/ContentDirectory/control", "Browse"));
    EXPECT_EQ(uaiGetProtocolInfo, FindControlAction("/ConnectionManager/control", "GetProtocolInfo"));
    EXPECT_EQ(uaiNone, FindControlAction("/ConnectionManager/control", "Browse"));
    EXPECT_EQ(uaiNone, FindControlAction("/ContentDirectory/control", "browse"));
    EXPECT_EQ(uaiNone, FindControlAction("/ContentDirectory/control/", "Browse"));
    EXPECT_EQ(uaiNone, FindControlAction("/PersonalVideoRecorder/control", "Browse"));
}

// The POST row and the queue on one chain, without services: the actions that need
// none answer, the others fail in AttachService.
class ControlServer : public web_test::TestServer {
public:
    ControlServer()
    {
        queue = std::make_shared<SoapActionQueue>(chain, [](UpnpServiceIndex) { return nullptr; });
        chain.AddLink(queue);
        handler->onRequest = [this](WebConnection& connection, const HttpMessage& request) {
            AcceptSoapControl(connection, request, Port(), *queue);
        };
    }

    std::string Post(const std::string& path, const std::string& action, const std::string& body)
    {
        RawClient client(Port());
        client.Write("POST " + path + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\nSOAPACTION: \"urn:x#" + action
                     + "\"\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        return client.ReadToClose();
    }

    std::shared_ptr<SoapActionQueue> queue;
};

std::string Body(const std::string& action, const std::string& arguments)
{
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:" + action
        + " xmlns:u=\"urn:schemas-upnp-org:service:ConnectionManager:1\">" + arguments + "</u:" + action
        + "></s:Body></s:Envelope>";
}

TEST(SoapControl, FaultsOfThePostRowAndTheQueue)
{
    ControlServer server;
    EXPECT_EQ(SoapFaultAnswer(SoapInvalidAction, "Invalid Action"),
              server.Post("/PersonalVideoRecorder/control", "Browse", ""));
    EXPECT_EQ(SoapFaultAnswer(SoapActionFailed, "action failed"),
              server.Post("/ConnectionManager/control", "GetCurrentConnectionInfo", "<not xml"));
    EXPECT_EQ(
        SoapFaultAnswer(SoapActionFailed, "action failed"),
        server.Post("/ConnectionManager/control", "GetCurrentConnectionInfo", Body("GetCurrentConnectionInfo", "")));
    // A service that is not there fails like an action without an error row.
    EXPECT_EQ(SoapFaultAnswer(SoapActionFailed, "action failed"),
              server.Post("/ContentDirectory/control", "GetSearchCapabilities", Body("GetSearchCapabilities", "")));
}

} // namespace
