/*
 * Tests the way from a POST's headers to a control action, and the faults sent when that way ends
 * early. The first test calls the header reader and the action lookup directly. The second sends
 * raw HTTP requests to a ControlServer, whose handler passes them to AcceptSoapControl and a
 * SoapActionQueue that finds no service. The expected answers are built by SoapFaultAnswer, so
 * whole responses are compared.
 */
#include "upnp/soap/SoapControl.h"

#include "platform/microstack/WebHelpers.h"
#include "upnp/soap/HttpAnswerHelpers.h"
#include "upnp/soap/SoapFault.h"

#include <gtest/gtest.h>

namespace {

using web_test::RawClient;

TEST(SoapControl, HeadersAndActionLookup)
{
    const std::string cds = "urn:schemas-upnp-org:service:ContentDirectory:1";
    const std::string cms = "urn:schemas-upnp-org:service:ConnectionManager:1";
    struct Case {
        std::vector<HttpHeader> headers;
        bool hasAction;
        std::string serviceType;
        std::string name;
        BOOL ownClient;
    };
    // The rows show that quotes around the value are optional and that the header's name matches
    // in any case, but not with a trailing space. The value is split at "#"; without one, the type
    // is empty and the whole value is the action name, as for "Browse".
    const Case cases[] = {
        {{{"SOAPACTION", "\"" + cds + "#Browse\""}}, true, cds, "Browse", FALSE},
        {{{"soapaction", cds + "#Browse"}}, true, cds, "Browse", FALSE},
        {{{"SOAPACTION ", "\"x#Browse\""}}, false, "", "", FALSE},
        {{{"User-Agent", "Linux/6 UPnP/1.0 LumaroClient/2"}, {"SOAPAction", "\"x#Search\""}},
         true,
         "x",
         "Search",
         TRUE},
        {{{"SOAPACTION", "\"Browse\""}}, true, "", "Browse", FALSE},
        {{{"USER-AGENT", "MyLumaro/1 Lumar UPnP/1.0"}}, false, "", "", FALSE},
    };
    for (const Case& c : cases) {
        const SoapControlHeaders headers = ReadSoapControlHeaders(c.headers);
        // The first header's value is printed on a mismatch to tell which row failed.
        EXPECT_EQ(c.hasAction, headers.hasAction) << c.headers.front().value;
        EXPECT_EQ(c.serviceType, headers.serviceType) << c.headers.front().value;
        EXPECT_EQ(c.name, headers.actionName) << c.headers.front().value;
        EXPECT_EQ(c.ownClient, headers.ownClient) << c.headers.front().value;
    }
    EXPECT_EQ(uaiBrowse, FindControlAction("/ContentDirectory/control", cds, "Browse"));
    EXPECT_EQ(uaiGetProtocolInfo, FindControlAction("/ConnectionManager/control", cms, "GetProtocolInfo"));
    // Browse exists, but not on this path: an action is looked up among those of its own service.
    EXPECT_EQ(uaiNone, FindControlAction("/ConnectionManager/control", cms, "Browse"));
    // From here one part at a time differs from the match above: the letter case of the name, a
    // trailing slash, then another path. The comparison is exact.
    EXPECT_EQ(uaiNone, FindControlAction("/ContentDirectory/control", cds, "browse"));
    EXPECT_EQ(uaiNone, FindControlAction("/ContentDirectory/control/", cds, "Browse"));
    EXPECT_EQ(uaiNone, FindControlAction("/PersonalVideoRecorder/control", cds, "Browse"));
    // The service type must be the control path's own.
    EXPECT_EQ(uaiNone, FindControlAction("/ContentDirectory/control", cms, "Browse"));
    EXPECT_EQ(uaiNone, FindControlAction("/ConnectionManager/control", cds, "GetProtocolInfo"));
    EXPECT_EQ(uaiNone, FindControlAction("/ContentDirectory/control", "urn:foo:x", "Browse"));
    EXPECT_EQ(uaiNone, FindControlAction("/ContentDirectory/control", "", "Browse"));
    // The type is not trimmed, so one trailing space is enough to miss.
    EXPECT_EQ(uaiNone, FindControlAction("/ContentDirectory/control", cds + " ", "Browse"));
}

// The POST row and the queue on one chain, without services: the actions that need
// none answer, the others fail in AttachService.
class ControlServer : public web_test::TestServer {
public:
    ControlServer()
    {
        // The lookup returns null for every service index, which lets the tests reach the point
        // where an action finds no service.
        queue = std::make_shared<SoapActionQueue>(chain, [](UpnpServiceIndex) { return nullptr; });
        chain.AddLink(queue);
        // The handler uses the queue through this, so the queue must exist before the first
        // request arrives.
        handler->onRequest = [this](WebConnection& connection, const HttpMessage& request) {
            AcceptSoapControl(connection, request, Port(), *queue);
        };
    }

    // serviceType: what the SOAPACTION names before "#"; empty for the path's own.
    std::string Post(const std::string& path, const std::string& action, const std::string& body,
                     std::string serviceType = "")
    {
        // Every path that does not start with "/ConnectionManager" gets the ContentDirectory type,
        // the unknown "/PersonalVideoRecorder/control" included.
        if (serviceType.empty())
            serviceType = "urn:schemas-upnp-org:service:"
                + std::string(path.starts_with("/ConnectionManager") ? "ConnectionManager" : "ContentDirectory") + ":1";
        RawClient client(Port());
        // "Connection: close" asks the server to end the connection after its answer, which is
        // what lets ReadToClose finish.
        client.Write("POST " + path + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\nSOAPACTION: \"" + serviceType + "#"
                     + action + "\"\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        return client.ReadToClose();
    }

    std::shared_ptr<SoapActionQueue> queue;
};

// Wraps the arguments in an envelope without escaping them, so they must be ready XML. The
// namespace is ConnectionManager's for every action; the tests select the service by path and
// SOAPACTION header instead.
std::string Body(const std::string& action, const std::string& arguments)
{
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:" + action
        + " xmlns:u=\"urn:schemas-upnp-org:service:ConnectionManager:1\">" + arguments + "</u:" + action
        + "></s:Body></s:Envelope>";
}

// Two faults mark how far a request came: "Invalid Action" when path, type and name match no
// action, and "action failed" when they match but the action cannot be carried out.
TEST(SoapControl, FaultsOfThePostRowAndTheQueue)
{
    ControlServer server;
    EXPECT_EQ(SoapFaultAnswer(SoapInvalidAction, "Invalid Action"),
              server.Post("/PersonalVideoRecorder/control", "Browse", ""));
    // A known action of the path named with another service's type, or with no real one.
    for (const char* serviceType : {"urn:schemas-upnp-org:service:ConnectionManager:1", "urn:foo:x"}) {
        // Path, action and body are the same as in the last check of this test, which gets "action
        // failed"; only the service type makes the difference.
        EXPECT_EQ(SoapFaultAnswer(SoapInvalidAction, "Invalid Action"),
                  server.Post("/ContentDirectory/control", "GetSearchCapabilities", Body("GetSearchCapabilities", ""),
                              serviceType))
            << serviceType;
    }
    // A body that is not XML and, below, a well-formed one without arguments give the same fault.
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
