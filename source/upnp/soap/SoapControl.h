#pragma once
// The POST row of the device's dispatch: SOAP control. The headers are read in arrival
// order, skipping names that are not 10 characters long: "SOAPACTION" (without case)
// names the service type before its last "#" and the action after it, without the
// quotes around the value; "USER-AGENT" marks the system's own client when a
// blank-separated token longer than 5 characters begins with "Lumaro". The path is
// exactly "/ConnectionManager/control" or "/ContentDirectory/control", the service type
// is exactly that service's, and the action is the row of that service whose name
// equals the action name exactly. Anything else is answered with the fault 401.
#include "platform/microstack/HttpMessage.h"
#include "platform/microstack/WebConnection.h"
#include "upnp/soap/SoapActionQueue.h"
#include "upnp/soap/UpnpActionTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SoapControlHeaders {
    bool hasAction = false;
    std::string serviceType;
    std::string actionName;
    BOOL ownClient = FALSE;
};

SoapControlHeaders ReadSoapControlHeaders(const std::vector<HttpHeader>& headers);
// The action of a control path named with that path's service type, or uaiNone.
UpnpActionId FindControlAction(std::string_view path, std::string_view serviceType, std::string_view actionName);

// Answers the fault, or queues the request and returns it as the connection's pending
// request. port is the web server's own port, named in resource URLs.
std::shared_ptr<SoapRequest> AcceptSoapControl(WebConnection& connection, const HttpMessage& request,
                                               std::uint16_t port, SoapActionQueue& queue);
