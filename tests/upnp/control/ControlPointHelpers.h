#pragma once
// A control point without SSDP on the chain of a scripted web server on 127.0.0.1 with a
// manual clock: the test feeds discovery messages, the server answers the fetches by
// path (404 for unknown paths) and records every request, and a recording device sink
// shows what the control point announced.
#include "idl/UpnpAvTypes.h"
#include "platform/microstack/WebHelpers.h"
#include "upnp/control/UpnpControlPoint.h"
#include "upnp/soap/UpnpAction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace control_test {

inline constexpr const char* ContentDirectory = "urn:schemas-upnp-org:service:ContentDirectory:1";
inline constexpr const char* ConnectionManager = "urn:schemas-upnp-org:service:ConnectionManager:1";

// Whether the service's description lists the action.
bool HasAction(const UpnpService* service, const char* name);
// Search criteria parsed from their text.
std::vector<SearchCriterion> Criteria(const std::wstring& text);

class RecordingDeviceSink : public IUpnpDeviceSink {
public:
    struct Change {
        std::string udn;
        std::string friendlyName;
        bool added;
        bool operator==(const Change& other) const = default;
    };

    void OnDeviceChange(UpnpDevice* device, bool added) override;
    // True once at least count changes arrived (10 s at most).
    bool WaitFor(std::size_t count);
    std::vector<Change> All();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Change> changes_;
};

// Lists 127.0.0.1 under "UPnPIPAddress" of the machine hive (of isolated folders) and
// reloads the process's allow-list, so that servers on loopback reach our servers.
void AllowLoopbackPeers();

// Waits up to 10 s for the condition, looking every millisecond.
bool WaitUntil(const std::function<bool()>& condition);

using Route = std::function<void(WebConnection&, const HttpMessage&)>;

class ControlPointFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Url(const std::string& path) const;
    void Serve(const std::string& path, const std::string& body);
    void Route(const std::string& path, control_test::Route route);
    std::vector<HttpMessage> Requests();
    int RequestCount(const std::string& path);

    // On the chain thread.
    void Discover(const std::string& name, bool alive, const std::string& location, ULONG maxAge,
                  DiscoveryKind kind = DiscoveryKind::Notify);
    void AdvanceSeconds(ULONGLONG seconds);
    // The table's entries that hold a record, by key.
    std::map<std::string, UpnpDevice*> Records();

    web_test::TestServer server;
    RecordingDeviceSink sink;
    std::shared_ptr<UpnpControlPoint> controlPoint;

private:
    std::mutex lock_;
    std::map<std::string, control_test::Route> routes_;
    std::vector<HttpMessage> requests_;
};

// A MediaServer:1 description named uuid:<udn> with the given services (pieces of
// <serviceList>), its URLBase the server.
std::string MediaServerDescription(const std::string& base, const std::string& udn, const std::string& services,
                                   const std::string& friendlyName = "Den", const std::string& modelName = "");
// One <service> element whose SCPD, control and event URLs are given.
std::string ServiceElement(const std::string& type, const std::string& scpd, const std::string& control,
                           const std::string& event);
extern const char* const MinimalScpd;

// An action without out-arguments (DestroyObject's row) that records the codes it
// fails with and its deliveries, for the tests of how answers complete actions; it
// counts its own destruction.
class CodeRecordingAction final : public UpnpAction {
public:
    CodeRecordingAction(bool streamed, std::atomic<int>* destroyed)
            : UpnpAction(nullptr, uaiDestroyObject, usiContentDirectory, streamed),
              destroyed_(destroyed)
    {}
    ~CodeRecordingAction() override { ++*destroyed_; }

    HRESULT Invoke() override { return E_NOTIMPL; }
    HRESULT AttachService(IUnknown*) override { return E_NOTIMPL; }
    HRESULT SetSink(IUnknown*, IUnknown*) override { return E_NOTIMPL; }
    BOOL IsCancelled() override { return cancelled.load(); }
    void Fail(int upnpCode) override
    {
        std::lock_guard hold(lock_);
        outcomes_.push_back(upnpCode);
    }
    // Recorded as 0.
    void Deliver() override { Fail(0); }

    std::vector<int> Outcomes()
    {
        std::lock_guard hold(lock_);
        return outcomes_;
    }

    std::atomic<BOOL> cancelled{FALSE};

private:
    std::atomic<int>* destroyed_;
    std::mutex lock_;
    std::vector<int> outcomes_;
};

// A Browse of the direct children of "0", invoked on the service through the control
// point: whether it ended in OnBrowse, and the titles of the objects it delivered.
struct RootBrowse {
    bool browsed = false;
    std::vector<std::wstring> titles;
};
RootBrowse BrowseRoot(web_test::RunningChain& running, UpnpControlPoint& controlPoint, UpnpService* contentDirectory);

} // namespace control_test
