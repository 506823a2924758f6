/*
 * Turns each event callback into one text line and appends it to a list under the object's lock,
 * so callbacks and Take may run on different threads. Callbacks that walk an array build their
 * line before locking, so the lock covers just the append. Take hands the lines over and leaves an
 * empty list, so a later Take returns just what arrived since.
 */
#include "EventRecorders.h"
#include "upnp/UpnpContainerUpdates.h"

namespace gena_test {

HRESULT RecordingEventReceiver::SystemUpdateID(IContentDirectoryClient*, ULONG value)
{
    std::lock_guard hold(lock_);
    lines_.push_back(L"system " + std::to_wstring(value));
    return S_OK;
}

HRESULT RecordingEventReceiver::ContainerUpdateIDs(IContentDirectoryClient*, const ContainerUpdatePair* pairs,
                                                   ULONG count)
{
    std::wstring line = L"containers";
    // With a count of 0 the array is not read and the bare word "containers" is recorded.
    for (ULONG at = 0; at < count; ++at)
        line += L" " + pairs[at].containerId.GetText() + L":" + std::to_wstring(pairs[at].updateId);
    std::lock_guard hold(lock_);
    lines_.push_back(line);
    return S_OK;
}

HRESULT RecordingEventReceiver::TransferIDs(IContentDirectoryClient*, const ULONG* ids, ULONG count)
{
    std::wstring line = L"transfers";
    for (ULONG at = 0; at < count; ++at)
        line += L" " + std::to_wstring(ids[at]);
    std::lock_guard hold(lock_);
    lines_.push_back(line);
    return S_OK;
}

std::vector<std::wstring> RecordingEventReceiver::Take()
{
    std::lock_guard hold(lock_);
    return std::exchange(lines_, {});
}

void RecordingServiceSink::OnEvent(ServiceEventCode code, const std::string& text)
{
    std::lock_guard hold(lock_);
    lines_.push_back(std::to_string(code) + " " + text);
}

std::vector<std::string> RecordingServiceSink::Take()
{
    std::lock_guard hold(lock_);
    return std::exchange(lines_, {});
}

} // namespace gena_test
