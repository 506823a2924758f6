#include "upnp/soap/SoapControl.h"

#include "common/TraceLog.h"
#include "platform/com/AsciiCase.h"
#include "platform/text/Utf.h"
#include "upnp/soap/SoapFault.h"

namespace {

constexpr std::size_t ControlHeaderLength = 10;

bool HasOwnClientToken(std::string_view userAgent)
{
    while (!userAgent.empty()) {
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
            std::string_view name = header.value;
            const std::size_t hash = name.rfind('#');
            if (hash != std::string_view::npos)
                name.remove_prefix(hash + 1);
            // A value sent without quotes keeps its last letter.
            if (name.ends_with('"'))
                name.remove_suffix(1);
            result.hasAction = true;
            result.actionName = std::string(name);
        } else if (EqualsIgnoringAsciiCase(header.name, "USER-AGENT") && HasOwnClientToken(header.value)) {
            result.ownClient = TRUE;
        }
    }
    return result;
}

UpnpActionId FindControlAction(std::string_view path, std::string_view actionName)
{
    for (const ControlService& control : ControlServices) {
        if (path != control.path)
            continue;
        for (int id = 1; id < UpnpActionTable::Count; ++id) {
            const UpnpActionRow& row = UpnpActionTable::Row(static_cast<UpnpActionId>(id));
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
    const UpnpActionId id = headers.hasAction ? FindControlAction(request.path, headers.actionName) : uaiNone;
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
