#include "upnp/manager/ManagerTestHelpers.h"

#include "platform/com/Bstr.h"
#include "platform/text/Utf.h"
#include "support/MessagePump.h"
#include "upnp/ServerIdentity.h"

namespace manager_test {

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    return test_support::PumpUntil(condition, limit);
}

HRESULT FakeDirectoryClient::IsOnThisMachine(BOOL* onThisMachine)
{
    *onThisMachine = FALSE;
    return S_OK;
}

HRESULT FakeDirectoryClient::AddEventReceiver(IContentDirectoryEvents* receiver)
{
    return receivers_.Add(receiver);
}

HRESULT FakeDirectoryClient::RemoveEventReceiver(IContentDirectoryEvents* receiver)
{
    return receivers_.Remove(receiver);
}

void FakeDirectoryClient::ForEachReceiver(const std::function<void(IContentDirectoryEvents*)>& call)
{
    receivers_.CallOnCopy([&](IContentDirectoryEvents& receiver) { call(&receiver); });
}

std::size_t FakeDirectoryClient::Receivers()
{
    std::size_t count = 0;
    receivers_.CallOnCopy([&](IContentDirectoryEvents&) { ++count; });
    return count;
}

FakeEntry::FakeEntry(std::wstring name, bool withDirectory) : name_(std::move(name))
{
    if (withDirectory)
        directory_ = MakeComObject<FakeDirectoryClient>();
}

HRESULT FakeEntry::IsOnThisMachine(BOOL* onThisMachine)
{
    *onThisMachine = FALSE;
    return S_OK;
}

HRESULT FakeEntry::IsOwnServerModel(BOOL* ownModel)
{
    *ownModel = FALSE;
    return S_OK;
}

HRESULT FakeEntry::GetUdn(BSTR* udn)
{
    return GetFriendlyName(udn);
}

HRESULT FakeEntry::GetFriendlyName(BSTR* name)
{
    *name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    return S_OK;
}

HRESULT FakeEntry::GetService(UpnpServiceIndex index, BOOL, IUpnpServiceClient** client)
{
    *client = nullptr;
    // The temporary ComPtr takes a reference and Detach passes it to the caller, leaving the
    // entry's own intact. Other indexes, or an entry made without a directory, give null with
    // S_OK.
    if (index == usiContentDirectory && directory_)
        *client = ComPtr<IUpnpServiceClient>(directory_.Get()).Detach();
    return S_OK;
}

HRESULT TestAction::Cancel()
{
    ++cancels;
    if (onCancel_)
        onCancel_();
    return S_OK;
}

HRESULT TestRequest::Count(ULONG* count)
{
    std::lock_guard hold(startsLock_);
    *count = static_cast<ULONG>(starts_.size());
    return S_OK;
}

std::vector<TestRequest::Start> TestRequest::Starts()
{
    std::lock_guard hold(startsLock_);
    return starts_;
}

// The pointer carries no reference; actions_ keeps the action alive. An index past the end or in a
// gap gives null.
TestAction* TestRequest::ActionOf(std::size_t recordIndex)
{
    std::lock_guard hold(startsLock_);
    return recordIndex < actions_.size() ? actions_[recordIndex].Get() : nullptr;
}

void TestRequest::StartOnServer(std::size_t recordIndex, IUpnpServiceClient* service)
{
    // Captures this uncounted, since the request holds the action and a counted reference would
    // make a cycle. onCancel is read at cancel time, so a test may set it after the start.
    ComPtr<TestAction> action = MakeComObject<TestAction>([this] {
        if (onCancel)
            onCancel();
    });
    Record(recordIndex).action = action;
    std::lock_guard hold(startsLock_);
    starts_.push_back({recordIndex, service});
    // Grows to reach the index and never shrinks: index 3 after index 0 makes four slots, with 1
    // and 2 null.
    actions_.resize(std::max(actions_.size(), recordIndex + 1));
    actions_[recordIndex] = action;
}

HRESULT StartTestRequest(UpnpManager& manager, ComPtr<TestRequest>& request, IQuerySink* sink)
{
    ComPtr<ITestResult> result;
    UpnpManager::RequestStart start;
    start.sink = sink;
    // StartRequest returns only the ITestResult interface, so keep catches the object itself for
    // the test.
    const auto keep = [&](TestRequest& made) {
        request = &made;
        return S_OK;
    };
    return manager.StartRequest<TestRequest>(start, keep, ITestResult::Iid,
                                             reinterpret_cast<void**>(result.GetAddressOf()));
}

bool OtherLumaroDms::Prepare()
{
    const std::wstring testSide = Utf8ToWide(TestSideAddress);
    // These writes must come before own_ is made, because its creation turns later writes to the
    // test's own hive.
    if (!dms_test::SetMachineString(ServerUdnSetting, OtherUdn) || !dms_test::AllowPeers(testSide))
        return false;
    own_ = std::make_unique<dms_test::DmsFolders>();
    return dms_test::SetMachineString(ServerUdnSetting, OwnUdn) && dms_test::AllowPeers(testSide)
        && dms_test::AllowPeers(Utf8ToWide(OtherComputerAddress));
}

bool OtherLumaroDms::Start()
{
    // The environment points the program at the other folders, and a leak found by LeakSanitizer
    // shows as exit status 23.
    return computer_.Start(LUMARO_DMS_PROGRAM,
                           {"LUMARO_DATA_DIR=" + otherFolders_.DataFolder(),
                            "LUMARO_RUNTIME_DIR=" + otherFolders_.RuntimeFolder(), "LSAN_OPTIONS=exitcode=23"});
}

// The text is copied out before the Bstr goes; the getter's result is not looked at.
std::wstring Text(IMediaServerEntry& entry, HRESULT (IMediaServerEntry::*getter)(BSTR*))
{
    Bstr text;
    (entry.*getter)(&text);
    return std::wstring(text.view());
}
}
