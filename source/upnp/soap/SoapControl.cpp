/*
 * Turns a SOAP control POST into a queued request or an immediate fault. The headers are reduced
 * to a service type, an action name and a client mark; path, type and name must then agree on one
 * row of the action table. A match becomes a SoapRequest held by both the queue and the caller,
 * while a miss or a failed creation is answered on the connection at once and gives the caller
 * null.
 */
#include "upnp/soap/SoapControl.h"

#include "common/TraceLog.h"
#include "platform/com/AsciiCase.h"
#include "platform/text/Utf.h"
#include "upnp/UpnpServiceTable.h"
#include "upnp/soap/SoapFault.h"

namespace {

// Both names the reader looks for, "SOAPACTION" and "USER-AGENT", have 10 characters. A header
// name of another length would be skipped before any comparison, so adding one means changing this
// test too.
constexpr std::size_t ControlHeaderLength = 10;

bool HasOwnClientToken(std::string_view userAgent)
{
    while (!userAgent.empty()) {
        // "AB/1.0 CD/2.0" is tested as "AB/1.0", then "CD/2.0". Two blanks in a row give an empty
        // token, which the length test rejects.
        const std::size_t blank = userAgent.find(' ');
        const std::string_view token = userAgent.substr(0, blank);
        if (token.size() > 5 && token.starts_with("Lumaro"))
            return true;
        if (blank == std::string_view::npos)
            break;
        userAgent.remove_prefix(blank + 1);
    }
    return false;
}

struct ControlService {
    std::string_view path;
    UpnpServiceIndex service;
    const wchar_t* logText;
};

constexpr ControlService ControlServices[] = {
    {"/ConnectionManager/control", usiConnectionManager, L"UPnP: Received ConnectionManager request, "},
    {"/ContentDirectory/control", usiContentDirectory, L"UPnP: Received ContentDirectory request, "},
};

} // namespace

SoapControlHeaders ReadSoapControlHeaders(const std::vector<HttpHeader>& headers)
{
    SoapControlHeaders result;
    for (const HttpHeader& header : headers) {
        if (header.name.size() != ControlHeaderLength)
            continue;
        if (EqualsIgnoringAsciiCase(header.name, "SOAPACTION")) {
            std::string_view value = header.value;
            // Clients send the value with or without its quotes.
            if (value.starts_with('"'))
                value.remove_prefix(1);
            if (value.ends_with('"'))
                value.remove_suffix(1);
            // The value "urn:x:1#Browse" splits into the type "urn:x:1" and the action "Browse".
            // Without a "#" the type stays empty and the whole value is the action. A repeated
            // header overwrites what an earlier one set.
            const std::size_t hash = value.rfind('#');
            result.hasAction = true;
            result.serviceType = hash == std::string_view::npos ? std::string() : std::string(value.substr(0, hash));
            result.actionName = std::string(hash == std::string_view::npos ? value : value.substr(hash + 1));
        } else if (EqualsIgnoringAsciiCase(header.name, "USER-AGENT") && HasOwnClientToken(header.value)) {
            result.ownClient = TRUE;
        }
    }
    return result;
}

UpnpActionId FindControlAction(std::string_view path, std::string_view serviceType, std::string_view actionName)
{
    for (const ControlService& control : ControlServices) {
        if (path != control.path || Utf8ToWide(serviceType) != UpnpServiceTable::Type(control.service))
            continue;
        for (int id = 1; id < UpnpActionTable::Count; ++id) {
            const UpnpActionRow& row = UpnpActionTable::Row(static_cast<UpnpActionId>(id));
            // The service is compared as well as the name, so an action cannot be reached through
            // the other service's path.
            if (row.service == control.service && row.asciiName == actionName)
                return row.id;
        }
    }
    return uaiNone;
}

std::shared_ptr<SoapRequest> AcceptSoapControl(WebConnection& connection, const HttpMessage& request,
                                               std::uint16_t port, SoapActionQueue& queue)
{
    const SoapControlHeaders headers = ReadSoapControlHeaders(request.headers);
    const UpnpActionId id =
        headers.hasAction ? FindControlAction(request.path, headers.serviceType, headers.actionName) : uaiNone;
    if (id == uaiNone) {
        GetTraceLog().Info(L"UPnP: Invalid POST request");
        connection.SendRaw(SoapFaultAnswer(SoapInvalidAction, "Invalid Action"), true);
        return nullptr;
    }
    const UpnpActionRow& row = UpnpActionTable::Row(id);
    const wchar_t* logText =
        row.service == usiConnectionManager ? ControlServices[0].logText : ControlServices[1].logText;
    GetTraceLog().Info2(logText, Utf8ToWide(headers.actionName).c_str());
    std::optional<ServerAddressRecord> address;
    // Only streamed actions get an address; for the others the optional stays empty and the
    // request hands its base a null address.
    if (row.streamed)
        address = ServerAddressRecord{port, {connection.LocalAddress()}};
    std::unique_ptr<SoapRequest> made;
    if (FAILED(SoapRequest::Create(id, request.body, headers.ownClient, connection.shared_from_this(),
                                   std::move(address), &made))) {
        connection.SendRaw(SoapFaultAnswer(SoapOutOfMemory, "Out of memory"), true);
        return nullptr;
    }
    std::shared_ptr<SoapRequest> pending(std::move(made));
    queue.Append(pending);
    return pending;
}
