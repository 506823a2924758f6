/*
 * Supplies the control point tests with a scripted server, a recording sink and ready-made UPnP
 * documents. The server's handler and the sink run on other threads than the test, so each guards
 * its records with a mutex and hands out copies. Calls into the control point that change its
 * state are sent to the chain thread through OnChain, while the wait helpers let the test thread
 * catch up with the results for at most ten seconds.
 */
#include "ControlPointHelpers.h"

#include "avvocab/UpnpSearchCriteria.h"
#include "common/Settings.h"
#include "platform/registry/RegistryKey.h"
#include "upnp/soap/CdsResultAction.h"
#include "upnp/soap/SoapEnvelope.h"
#include "upnp/soap/SoapTestHelpers.h"
#include "upnp/transport/UpnpAddressFilter.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace control_test {

// Copies the names out of the device, so a test can compare a change later without touching the
// record.
void RecordingDeviceSink::OnDeviceChange(UpnpDevice* device, bool added)
{
    std::lock_guard hold(lock_);
    changes_.push_back(Change{device->udn, device->friendlyName, added});
    changed_.notify_all();
}

// Counts all changes since the sink was made, not those since the last call: after two changes,
// WaitFor(2) returns at once. False means the time ran out.
bool RecordingDeviceSink::WaitFor(std::size_t count)
{
    std::unique_lock hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return changes_.size() >= count; });
}

std::vector<RecordingDeviceSink::Change> RecordingDeviceSink::All()
{
    std::lock_guard hold(lock_);
    return changes_;
}

// The value is written before Load, since the list is read from the key at that moment.
void AllowLoopbackPeers()
{
    RegistryKey key;
    const std::wstring path = std::wstring(Settings::ProductKey) + L"\\UPnPIPAddress";
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(), nullptr);
    const DWORD one = 1;
    RegSetValueExW(key.Get(), L"127.0.0.1", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    GetUpnpAddressFilter().Load();
}

// The condition runs on the calling thread and is tried at least once, before the clock is looked
// at, so one that already holds never waits.
bool WaitUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ControlPointFixture::SetUp()
{
    // The control point's event server listens on loopback only, as every test server.
    setenv("LUMARO_LOOPBACK_ONLY", "1", 1);
    // The handler is in place before the control point exists. It records each request, even one
    // without a route.
    server.handler->onRequest = [this](WebConnection& connection, const HttpMessage& request) {
        control_test::Route route;
        {
            std::lock_guard hold(lock_);
            requests_.push_back(request);
            if (auto found = routes_.find(request.path); found != routes_.end())
                route = found->second;
        }
        // The route was copied out and runs after the lock is released. It may therefore call
        // Requests or Route itself, which would deadlock on this non-recursive mutex otherwise.
        if (route)
            route(connection, request);
        else
            connection.SendRaw("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", true);
    };
    ASSERT_EQ(UpnpControlPoint::CreateWithoutSsdp(server.chain, &sink, &controlPoint), S_OK);
}

void ControlPointFixture::TearDown()
{
    // Shut down on the chain thread while the server and its chain still run.
    server.OnChain([&] { controlPoint->Shutdown(); });
}

std::string ControlPointFixture::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
}

// The body is captured by value, so it lives as long as the route. Serving a path again replaces
// its answer.
void ControlPointFixture::Serve(const std::string& path, const std::string& body)
{
    Route(path, [body](WebConnection& connection, const HttpMessage&) { web_test::AnswerRaw(connection, body); });
}

// The parameter type is qualified because inside the class the name Route means this method.
void ControlPointFixture::Route(const std::string& path, control_test::Route route)
{
    std::lock_guard hold(lock_);
    routes_[path] = std::move(route);
}

std::vector<HttpMessage> ControlPointFixture::Requests()
{
    std::lock_guard hold(lock_);
    return requests_;
}

int ControlPointFixture::RequestCount(const std::string& path)
{
    std::lock_guard hold(lock_);
    int count = 0;
    for (const HttpMessage& request : requests_)
        count += request.path == path ? 1 : 0;
    return count;
}

// Builds the message by hand, so no datagram is parsed. Fields not set here keep their defaults.
void ControlPointFixture::Discover(const std::string& name, bool alive, const std::string& location, ULONG maxAge,
                                   DiscoveryKind kind)
{
    DiscoveryMessage message;
    message.name = name;
    message.alive = alive;
    message.location = location;
    message.maxAge = maxAge;
    message.kind = kind;
    server.OnChain([&] { controlPoint->OnDiscovery(message); });
}

void ControlPointFixture::AdvanceSeconds(ULONGLONG seconds)
{
    // The clock counts milliseconds: 1800 seconds advance it by 1,800,000.
    server.clock.Advance(seconds * 1000);
    // The control point's own timer monitor comes after the test's in the chain: what
    // fell due has run once a second pass begins.
    server.OnChain([] {});
    server.OnChain([] {});
}

// Leaves out entries whose record is null. The pointers give no ownership, so they are of use only
// as long as the control point keeps the records.
std::map<std::string, UpnpDevice*> ControlPointFixture::Records()
{
    std::map<std::string, UpnpDevice*> records;
    for (const auto& [key, record] : controlPoint->DeviceTableEntries())
        if (record)
            records[key] = record;
    return records;
}

// The pieces go in unescaped: services must be markup, and a name with & or < must come already
// escaped. The UDN is given without its uuid: prefix.
std::string MediaServerDescription(const std::string& base, const std::string& udn, const std::string& services,
                                   const std::string& friendlyName, const std::string& modelName)
{
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><URLBase>" + base
        + "</URLBase><device><deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType><friendlyName>"
        + friendlyName + "</friendlyName><modelName>" + modelName + "</modelName><UDN>uuid:" + udn
        + "</UDN><serviceList>" + services + "</serviceList></device></root>";
}

std::string ServiceElement(const std::string& type, const std::string& scpd, const std::string& control,
                           const std::string& event)
{
    return "<service><serviceType>" + type + "</serviceType><serviceId>x</serviceId><SCPDURL>" + scpd
        + "</SCPDURL><controlURL>" + control + "</controlURL><eventSubURL>" + event + "</eventSubURL></service>";
}

// A constant at namespace scope is private to its file by default; the extern declaration in the
// header is what lets other tests link to it.
const char* const MinimalScpd = "<?xml version=\"1.0\"?><scpd><actionList><action><name>Browse</name></action>"
                                "</actionList></scpd>";

// Writes the SOAP request for the action, passes it to the control point on the chain thread and
// waits for the recorder to see the outcome. Any failure to set up returns the default result: not
// browsed, no titles.
RootBrowse BrowseRoot(web_test::RunningChain& running, UpnpControlPoint& controlPoint, UpnpService* contentDirectory)
{
    RootBrowse outcome;
    ComPtr<RecordingSink> recorder = MakeComObject<RecordingSink>();
    auto* browse = new CdsBrowseAction(nullptr, uaiBrowse, usiContentDirectory, nullptr);
    // This holder keeps the action alive past its completion, so its count can be polled below.
    browse->AddHolder();
    // In a ContentDirectory the object "0" is the root container.
    browse->objectId = L"0";
    browse->browseFlag = ubfBrowseDirectChildren;
    ComPtr<IStream> request;
    if (FAILED(browse->SetSink(nullptr, recorder->Identity()))
        || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, request.GetAddressOf()))
        || FAILED(Soap::WriteRequest(*browse, request.Get()))) {
        browse->ReleaseHolder();
        return outcome;
    }
    const std::string body = test_support::ReadWholeStream(request.Get());
    running.OnChain([&] { controlPoint.InvokeAction(contentDirectory, "Browse", body, browse); });
    const bool answered = recorder->WaitForOutcome();
    const std::vector<std::wstring> calls = recorder->Calls();
    outcome.titles = recorder->Titles();
    // The outcome can reach the recorder before the control point has let go of the action.
    // Waiting for a count of 1 makes the release below the last one.
    WaitUntil([&] { return browse->Holders() == 1; });
    browse->ReleaseHolder();
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix "browse ". Only the last call counts, and the check for an empty list must come
    // before back().
    outcome.browsed = answered && !calls.empty() && calls.back().rfind(L"browse ", 0) == 0;
    return outcome;
}

// A missing service counts as one without the action, so callers can pass a lookup's result
// unchecked.
bool HasAction(const UpnpService* service, const char* name)
{
    return service != nullptr
        && std::any_of(service->actions.begin(), service->actions.end(),
                       [name](const ScpdActionRecord& action) { return action.name == name; });
}

std::vector<SearchCriterion> Criteria(const std::wstring& text)
{
    std::vector<SearchCriterion> criteria;
    UpnpSearchCriteria::ParseText(text, criteria);
    return criteria;
}

} // namespace control_test
