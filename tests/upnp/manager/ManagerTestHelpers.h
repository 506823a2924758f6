#pragma once
// What the manager suites share: a pump for the test's thread (the UI thread of the
// requests), a thread-safe progress sink, entries and clients that stand in for
// servers, a request class that records its servers, and the media server program on
// another computer.
#include "LumaroDMS/DmsTestHelpers.h"
#include "idl/ContentDirectoryClient.h"
#include "idl/MediaServerEntry.h"
#include "idl/QuerySink.h"
#include "platform/com/ComObject.h"
#include "platform/kernel/Clock.h"
#include "support/OtherComputer.h"
#include "support/ServerUdns.h"
#include "upnp/gena/EventReceiverList.h"
#include "upnp/manager/RemoteRequest.h"
#include "upnp/manager/UpnpManager.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace manager_test {

// The UDNs of the test's own media server and of the one on the other computer.
using test_support::OtherUdn;
using test_support::OwnUdn;

// Delivers the calling thread's messages until the condition holds; false when a
// generous deadline passes first.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));

// A manual clock installed as the process's current clock for the life of the object:
// it drives window timers (the refresh timers), while the pump's waits keep real time.
class InstalledManualClock {
public:
    InstalledManualClock() { SetCurrentClock(&clock_); }
    ~InstalledManualClock() { SetCurrentClock(nullptr); }
    InstalledManualClock(const InstalledManualClock&) = delete;
    InstalledManualClock& operator=(const InstalledManualClock&) = delete;

    void Advance(ULONGLONG milliseconds) { clock_.Advance(milliseconds); }

private:
    ManualClock clock_;
};

class CountingSink final : public ComObject<IQuerySink> {
public:
    HRESULT Started() override
    {
        ++started;
        return S_OK;
    }
    HRESULT Update() override
    {
        ++updates;
        return S_OK;
    }
    HRESULT Finished() override
    {
        ++finished;
        return S_OK;
    }

    // A request offers every server known at its start, and one that is not asked, or
    // answers at once, finishes before the next is offered: the request has finished
    // when every start has.
    bool Settled() const { return finished > 0 && finished == started; }

    std::atomic<int> started{0};
    std::atomic<int> updates{0};
    std::atomic<int> finished{0};
};

// A ContentDirectory client that only keeps its event receivers.
class FakeDirectoryClient : public ComObject<IContentDirectoryClient> {
public:
    HRESULT GetServer(IMediaServerEntry**) override { return E_FAIL; }
    HRESULT DetachServer() override { return S_OK; }
    HRESULT IsOnThisMachine(BOOL* onThisMachine) override;
    HRESULT AddEventReceiver(IContentDirectoryEvents* receiver) override;
    HRESULT RemoveEventReceiver(IContentDirectoryEvents* receiver) override;
    HRESULT Browse(const std::wstring&, UpnpBrowseFlag, UpnpFilterList, std::vector<SortCriterion>, ULONG, ULONG,
                   IContentDirectorySink*, ICancelToken*) override
    {
        return E_NOTIMPL;
    }
    HRESULT GetSortCapabilities(IContentDirectorySink*) override { return E_NOTIMPL; }
    HRESULT GetSearchCapabilities(IContentDirectorySink*) override { return E_NOTIMPL; }
    HRESULT GetSystemUpdateID(IContentDirectorySink*) override { return E_NOTIMPL; }
    HRESULT Search(const std::wstring&, std::vector<SearchCriterion>, UpnpFilterList, std::vector<SortCriterion>, ULONG,
                   ULONG, IContentDirectorySink*, ICancelToken*) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateObject(const std::wstring&, std::unique_ptr<MediaObject>, IContentDirectorySink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT DestroyObject(const std::wstring&, IContentDirectorySink*) override { return E_NOTIMPL; }
    HRESULT UpdateObject(const std::wstring&, std::unique_ptr<MediaElement>*, std::unique_ptr<MediaElement>*, ULONG,
                         IContentDirectorySink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT ImportResource(const std::wstring&, const std::wstring&, IContentDirectorySink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT ExportResource(const std::wstring&, const std::wstring&, IContentDirectorySink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT StopTransferResource(ULONG, IContentDirectorySink*) override { return E_NOTIMPL; }
    HRESULT GetTransferProgress(ULONG, IContentDirectorySink*) override { return E_NOTIMPL; }
    HRESULT DeleteResource(const std::wstring&, IContentDirectorySink*) override { return E_NOTIMPL; }
    HRESULT CreateReference(const std::wstring&, const std::wstring&, IContentDirectorySink*) override
    {
        return E_NOTIMPL;
    }
    HRESULT CanSort(const std::wstring&, const std::wstring&, BOOL*) override { return E_NOTIMPL; }
    HRESULT CanSearch(const std::wstring&, const std::wstring&, BOOL*) override { return E_NOTIMPL; }

    std::size_t Receivers();
    // Calls each receiver, on a copy of the list taken under the lock.
    void ForEachReceiver(const std::function<void(IContentDirectoryEvents*)>& call);

private:
    EventReceiverList receivers_;
};

// A server entry with a name and, optionally, a ContentDirectory client in slot 0.
class FakeEntry final : public ComObject<IMediaServerEntry> {
public:
    FakeEntry(std::wstring name, bool withDirectory);

    HRESULT IsOnThisMachine(BOOL* onThisMachine) override;
    HRESULT IsOwnServerModel(BOOL* ownModel) override;
    HRESULT GetUdn(BSTR* udn) override;
    HRESULT GetFriendlyName(BSTR* name) override;
    HRESULT GetManufacturer(BSTR* manufacturer) override { return GetFriendlyName(manufacturer); }
    HRESULT GetModelName(BSTR* modelName) override { return GetFriendlyName(modelName); }
    HRESULT GetModelNumber(BSTR* modelNumber) override { return GetFriendlyName(modelNumber); }
    HRESULT GetService(UpnpServiceIndex index, BOOL excludeRecorder, IUpnpServiceClient** client) override;
    HRESULT Disconnect() override { return S_OK; }

    FakeDirectoryClient* Directory() const { return directory_.Get(); }

private:
    std::wstring name_;
    ComPtr<FakeDirectoryClient> directory_;
};

// An outstanding action that records its cancel.
class TestAction final : public ComObject<IRequestAction> {
public:
    explicit TestAction(std::function<void()> onCancel) : onCancel_(std::move(onCancel)) {}
    HRESULT Cancel() override;

    std::atomic<int> cancels{0};

private:
    std::function<void()> onCancel_;
};

struct ITestResult : IUnknown {
    static constexpr GUID Iid = MakeGuid("0C4B7E2A-1D9F-4E36-8A05-6B3F2C7D9E41");
    virtual HRESULT Count(ULONG* count) = 0;
};

// Records every StartOnServer and gives each record a TestAction.
class TestRequest final : public RemoteRequestWith<ITestResult> {
public:
    HRESULT Count(ULONG* count) override;

    struct Start {
        std::size_t recordIndex;
        IUpnpServiceClient* service;
    };
    std::vector<Start> Starts();
    // The test action of a record.
    TestAction* ActionOf(std::size_t recordIndex);
    std::function<void()> onCancel;
    // Called with the closed record's index when a server it held has left.
    std::function<void(LONG)> onRemoved;
    HRESULT ServerRemoved(LONG recordIndex) override
    {
        if (onRemoved)
            onRemoved(recordIndex);
        return S_OK;
    }
    // Called on the event's thread for each ContainerUpdateIDs event.
    std::function<void()> onUpdate;
    HRESULT ContainerUpdateIDs(IContentDirectoryClient*, const ContainerUpdatePair*, ULONG) override
    {
        if (onUpdate)
            onUpdate();
        return S_OK;
    }
    // Called when the class's part starts to go.
    std::function<void()> onDestroyed;
    ~TestRequest() override
    {
        if (onDestroyed)
            onDestroyed();
    }

    using RemoteRequest::FindPending;

protected:
    void StartOnServer(std::size_t recordIndex, IUpnpServiceClient* service) override;

private:
    std::mutex startsLock_;
    std::vector<Start> starts_;
    std::vector<ComPtr<TestAction>> actions_;
};

// One text property of a server entry, read through its getter.
std::wstring Text(IMediaServerEntry& entry, HRESULT (IMediaServerEntry::*getter)(BSTR*));

// A TestRequest started on every server (kept in request), with the sink.
HRESULT StartTestRequest(UpnpManager& manager, ComPtr<TestRequest>& request, IQuerySink* sink = nullptr);

// The media server program on "another computer": its data folder and machine hive
// (OtherUdn) are made first, then the test's own (OwnUdn), so that the test's are the
// process's from then on. The program admits the test's side of the veth pair, so it
// answers the test's control point; the test's settings admit that side too (the
// control point may reach a program beside it over the veth address) and the other
// computer, whose events the test hears.
class OtherLumaroDms {
public:
    // Writes both sets of settings; false when one could not be written.
    bool Prepare();
    // Starts the program on the other computer; false when it could not be started.
    bool Start();
    void Stop() { computer_.Stop(); }

    std::string DataFolder() const { return otherFolders_.DataFolder(); }
    const dms_test::DmsFolders& Own() const { return *own_; }

private:
    dms_test::DmsFolders otherFolders_;
    std::unique_ptr<dms_test::DmsFolders> own_;
    OtherComputer computer_;
};

}
