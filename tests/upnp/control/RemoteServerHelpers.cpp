/*
 * Plays both ends of a UPnP conversation in one process, so that tests can script the server's
 * answers and inspect the control point's requests. Incoming requests pass through Answer on the
 * chain's thread, which records them and picks a reply by path and SOAP action. Connect stands in
 * for network discovery by handing the control point a ready-made message, then fills the entry
 * and waits for the capability answers. The recorded requests and queued event answers are shared
 * with the test's thread under one lock, while device records are looked up on the chain. Answers
 * meant for the first subscription must be queued before Connect.
 */
#include "RemoteServerHelpers.h"

#include "upnp/soap/SoapTestHelpers.h"

#include <cstdlib>

namespace control_test {

namespace {

// The served description, the discovery message and the device table lookups must all use this
// same value, or the lookups find nothing.
constexpr const char* Udn = "5c0ffee0-0000-4000-8000-00000000cafe";
constexpr const char* ContentDirectoryType = "urn:schemas-upnp-org:service:ContentDirectory:1";
constexpr const char* ConnectionManagerType = "urn:schemas-upnp-org:service:ConnectionManager:1";

std::string ResultArguments()
{
    // The DIDL document travels as text inside the Result element, so its markup has to be
    // escaped.
    return "<Result>" + EscapeText(DidlItems({})) + "</Result><NumberReturned>0</NumberReturned>"
        + "<TotalMatches>0</TotalMatches><UpdateID>1</UpdateID>";
}

// The action name of a SOAPACTION value "type#Action" (quotes around it or not).
std::string ActionName(const HttpMessage& request)
{
    const std::string* header = request.FindHeader("SOAPACTION");
    if (!header)
        return "";
    // Cutting after the "#" also removes an opening quote: "urn:x:1#Browse" in quotes leaves
    // Browse and a closing quote, which is dropped next. Without a "#", npos + 1 wraps to 0 and
    // the whole value is kept.
    std::string name = header->substr(header->find('#') + 1);
    if (!name.empty() && name.back() == '"')
        name.pop_back();
    return name;
}

} // namespace

std::string ContentDirectoryAnswer(const std::string& action, const std::string& arguments)
{
    return ResponseEnvelope(action, arguments);
}

ScriptedMediaServer::ScriptedMediaServer(const std::string& modelName, const std::string& extraServices)
        : modelName_(modelName),
          extraServices_(extraServices)
{
    // This is process-wide and stays set after the object is gone.
    setenv("LUMARO_LOOPBACK_ONLY", "1", 1);
    // The handler captures this and runs on the chain's thread, so the members it uses must live
    // longer than the server.
    server.handler->onRequest = [this](WebConnection& connection, const HttpMessage& request) {
        Answer(connection, request);
    };
    // With no SSDP, devices appear only through the message that Connect delivers. If the control
    // point stays null, Connect returns false.
    UpnpControlPoint::CreateWithoutSsdp(server.chain, &sink, &controlPoint);
}

ScriptedMediaServer::~ScriptedMediaServer()
{
    // The entry lets go of the server while the chain still runs, and the control point is then
    // shut down on that chain. A test may already have called Disconnect, so this can be the
    // second call.
    if (entry)
        entry->Disconnect();
    entry = nullptr;
    if (controlPoint)
        server.OnChain([&] { controlPoint->Shutdown(); });
}

std::string ScriptedMediaServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
}

void ScriptedMediaServer::Answer(WebConnection& connection, const HttpMessage& request)
{
    std::string eventAnswer = Refused();
    {
        // The request is recorded before its answer goes out, so a test that has seen the effect
        // of an answer also finds the request. The lock covers only the bookkeeping, not the
        // sending.
        std::lock_guard hold(lock_);
        requests_.push_back(request);
        if (request.path == EventPath && !eventAnswers_.empty()) {
            eventAnswer = eventAnswers_.front();
            eventAnswers_.pop_front();
        }
    }
    const std::string services = ServiceElement(ContentDirectoryType, "/cds.xml", ContentDirectoryControl, EventPath)
        + ServiceElement(ConnectionManagerType, "/cm.xml", "/cm/control", "/cm/event") + extraServices_;
    if (request.path == "/description.xml") {
        web_test::AnswerRaw(connection, MediaServerDescription(Url(""), Udn, services, "Den", modelName_));
    } else if (request.path == EventPath) {
        connection.SendRaw(eventAnswer, true);
    } else if (request.path == ContentDirectoryControl) {
        // Actions without a canned result, such as UpdateObject, get an empty but successful
        // response.
        const std::string action = ActionName(request);
        if (action == "GetSortCapabilities")
            web_test::AnswerRaw(connection,
                                ContentDirectoryAnswer(action, "<SortCaps>dc:title,upnp:artist</SortCaps>"));
        else if (action == "GetSearchCapabilities")
            web_test::AnswerRaw(connection,
                                ContentDirectoryAnswer(action, "<SearchCaps>dc:title,upnp:class</SearchCaps>"));
        else if (action == "Browse" || action == "Search")
            web_test::AnswerRaw(connection, ContentDirectoryAnswer(action, ResultArguments()));
        else
            web_test::AnswerRaw(connection, ContentDirectoryAnswer(action, ""));
    } else if (request.path.ends_with(".xml")) {
        // Reached by /cds.xml and /cm.xml, which share one minimal service description;
        // /description.xml was matched earlier.
        web_test::AnswerRaw(connection, MinimalScpd);
    } else {
        // The control and event paths of the ConnectionManager have no branch above and end here
        // too.
        connection.SendRaw("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", true);
    }
}

bool ScriptedMediaServer::Connect()
{
    if (!controlPoint)
        return false;
    DiscoveryMessage message;
    message.name = Udn;
    message.alive = true;
    message.location = Url("/description.xml");
    message.maxAge = 1800;
    server.OnChain([&] { controlPoint->OnDiscovery(message); });
    if (!sink.WaitFor(1))
        return false;
    server.OnChain([&] {
        UpnpDevice* device = nullptr;
        for (const auto& [key, record] : controlPoint->DeviceTableEntries())
            if (key == Udn)
                device = record;
        if (!device)
            return;
        entry = RemoteServerEntry::Create();
        // The last argument marks an own server and is true just for this model name; the wire
        // tests rely on it to see requests go out untrimmed. A failed attach drops the entry,
        // which makes Connect return false below.
        if (FAILED(entry->Attach(device, false, device->modelName == "Lumaro DMS")))
            entry = nullptr;
    });
    ComPtr<IContentDirectoryClient> client = ContentDirectory();
    if (!client)
        return false;
    // Both capability answers are in once neither test says yes to an unlisted property.
    return WaitUntil([&] {
        // Both flags start as TRUE, so an untouched value reads as "not answered yet". The
        // property tested must stay out of both canned capability lists, or this wait would never
        // succeed.
        BOOL sortable = TRUE;
        BOOL searchable = TRUE;
        client->CanSort(L"upnp:genre", L"", &sortable);
        client->CanSearch(L"upnp:genre", L"", &searchable);
        return !sortable && !searchable;
    });
}

void ScriptedMediaServer::QueueEventAnswers(std::vector<std::string> answers)
{
    std::lock_guard hold(lock_);
    // New answers go behind those still waiting, so several calls form one script.
    eventAnswers_.insert(eventAnswers_.end(), answers.begin(), answers.end());
}

std::string ScriptedMediaServer::Granted(const std::vector<std::string>& headers)
{
    std::string answer = "HTTP/1.1 200 OK\r\n";
    for (const std::string& header : headers)
        answer += header + "\r\n";
    return answer + "Connection: close\r\nContent-Length: 0\r\n\r\n";
}

std::string ScriptedMediaServer::Refused()
{
    return "HTTP/1.1 412 Precondition Failed\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
}

ComPtr<IContentDirectoryClient> ScriptedMediaServer::ContentDirectory()
{
    ComPtr<IUpnpServiceClient> slot;
    ComPtr<IContentDirectoryClient> client;
    // No entry, a failed call and an emptied slot all give the same null result.
    if (entry && SUCCEEDED(entry->GetService(usiContentDirectory, FALSE, &slot)) && slot)
        slot.As(&client);
    return client;
}

std::vector<HttpMessage> ScriptedMediaServer::RequestsTo(const std::string& path)
{
    std::lock_guard hold(lock_);
    std::vector<HttpMessage> found;
    // Returns copies, so a caller can go on comparing them while the server records more.
    for (const HttpMessage& request : requests_)
        if (request.path == path)
            found.push_back(request);
    return found;
}

std::vector<std::string> ScriptedMediaServer::ActionsSent()
{
    std::vector<std::string> actions;
    // The order matches RequestsTo for the same path, so entry n here names the action of request
    // n there.
    for (const HttpMessage& request : RequestsTo(ContentDirectoryControl))
        actions.push_back(ActionName(request));
    return actions;
}

UpnpService* ScriptedMediaServer::Service(const std::string& type)
{
    // Stays null when the device has left the table. The pointer is borrowed from the device's
    // record and is good only as long as that record.
    UpnpService* service = nullptr;
    server.OnChain([&] {
        for (const auto& [key, record] : controlPoint->DeviceTableEntries())
            if (key == Udn && record)
                service = record->FindService(type);
    });
    return service;
}

std::string ScriptedMediaServer::SubscriptionId(const std::string& type)
{
    UpnpService* service = Service(type);
    // A missing service record and a service without a subscription both read as an empty text.
    return service ? controlPoint->SubscriptionId(service) : "";
}

bool ScriptedMediaServer::HasRenewal(const std::string& type)
{
    UpnpService* service = Service(type);
    return service && controlPoint->HasRenewal(service);
}

void ScriptedMediaServer::AdvanceSeconds(ULONGLONG seconds)
{
    // The clock counts milliseconds: 899 seconds advance it by 899000. The two empty passes give
    // the chain turns to act on the new time before the caller looks; answers over the network may
    // still be on their way, so tests poll for those.
    server.clock.Advance(seconds * 1000);
    server.OnChain([] {});
    server.OnChain([] {});
}

} // namespace control_test
