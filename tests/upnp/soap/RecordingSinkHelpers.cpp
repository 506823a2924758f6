/*
 * Turns each sink callback into one line of text and stores it, so that a test can compare whole
 * calls as strings. Every callback formats its arguments and hands the line to Record, which
 * appends it under mutex_, counts it if it is an outcome and wakes the waiters. The accessors take
 * the same mutex, and the two Wait methods sleep on the condition variable that Record signals.
 * Each callback returns S_OK, so the recorder does not turn a call down.
 */
#include "upnp/soap/RecordingSinkHelpers.h"

#include "medialib/didl/MediaObject.h"

#include <chrono>
#include <cwchar>

namespace {
// Only a failing wait lasts this long; a successful one returns as soon as its condition holds.
constexpr auto GenerousWait = std::chrono::seconds(20);

std::wstring CountsLine(const wchar_t* name, ULONG totalMatches, ULONG numberReturned, ULONG updateId)
{
    return std::wstring(name) + L" " + std::to_wstring(totalMatches) + L" " + std::to_wstring(numberReturned) + L" "
        + std::to_wstring(updateId);
}
}

// Hands out a copy made under the lock, so the caller can walk it while other threads go on
// recording.
std::vector<std::wstring> RecordingSink::Calls()
{
    std::lock_guard hold(mutex_);
    return calls_;
}

std::vector<std::wstring> RecordingSink::Titles()
{
    std::lock_guard hold(mutex_);
    return titles_;
}

std::size_t RecordingSink::Outcomes()
{
    std::lock_guard hold(mutex_);
    return outcomes_;
}

bool RecordingSink::WaitForOutcome()
{
    std::unique_lock hold(mutex_);
    // The predicate is tested before the first sleep, so an outcome recorded earlier is not
    // missed. outcomes_ never goes down, so after one success later calls return true at once.
    return changed_.wait_for(hold, GenerousWait, [this] { return outcomes_ > 0; });
}

bool RecordingSink::WaitForObjects(std::size_t count)
{
    std::unique_lock hold(mutex_);
    // Counts titles_, not calls_, so other recorded lines do not satisfy the wait. A count of 0
    // returns true at once.
    return changed_.wait_for(hold, GenerousWait, [this, count] { return titles_.size() >= count; });
}

void RecordingSink::Record(std::wstring line, bool outcome)
{
    std::lock_guard hold(mutex_);
    calls_.push_back(std::move(line));
    if (outcome)
        ++outcomes_;
    // Waiters for outcomes and for objects share changed_ with different predicates; waking just
    // one could pick the thread whose condition still does not hold.
    changed_.notify_all();
}

HRESULT RecordingSink::OnError(IUnknown*, HRESULT error)
{
    wchar_t text[32];
    // The text needs 17 characters with its terminator, so 32 are enough. The cast gives %X the
    // unsigned value it expects, since failure codes are negative as HRESULT.
    swprintf(text, 32, L"error 0x%08X", static_cast<unsigned>(error));
    Record(text, true);
    return S_OK;
}

HRESULT RecordingSink::OnBrowse(IUnknown*, ULONG totalMatches, ULONG numberReturned, ULONG updateId)
{
    Record(CountsLine(L"browse", totalMatches, numberReturned, updateId), true);
    return S_OK;
}

namespace {
std::wstring CapabilityLine(const wchar_t* name, BOOL all, const std::wstring* capabilities, ULONG count)
{
    std::wstring line = name;
    line += all ? L" all" : L" list";
    // Keeps a null array apart from an empty one: with count 0 the line reads "sort list none" or
    // "sort list array". A null array must come with count 0, because the loop indexes it.
    line += capabilities ? L" array" : L" none";
    for (ULONG i = 0; i < count; ++i)
        line += L" " + capabilities[i];
    return line;
}
}

HRESULT RecordingSink::OnSortCapabilities(IUnknown*, BOOL all, const std::wstring* capabilities, ULONG count)
{
    Record(CapabilityLine(L"sort", all, capabilities, count), true);
    return S_OK;
}

HRESULT RecordingSink::OnSearchCapabilities(IUnknown*, BOOL all, const std::wstring* capabilities, ULONG count)
{
    Record(CapabilityLine(L"search-caps", all, capabilities, count), true);
    return S_OK;
}

HRESULT RecordingSink::OnSystemUpdateID(IUnknown*, ULONG id)
{
    Record(L"system-update-id " + std::to_wstring(id), true);
    return S_OK;
}

HRESULT RecordingSink::OnSearch(IUnknown*, ULONG totalMatches, ULONG numberReturned, ULONG updateId)
{
    Record(CountsLine(L"search", totalMatches, numberReturned, updateId), true);
    return S_OK;
}

HRESULT RecordingSink::OnResultObject(IUnknown*, std::unique_ptr<MediaObject>&& object)
{
    // The title is copied because it is still needed for the line below; object must not be null.
    std::wstring title(object->GetElementValue(L"dc:title", L""));
    {
        // The inner block releases mutex_ before Record locks it again; std::mutex is not
        // recursive. The title is stored first, so a waiter woken by Record finds the new count.
        std::lock_guard hold(mutex_);
        titles_.push_back(title);
    }
    Record(L"object " + title, false);
    // The parameter is only a reference to the caller's pointer, so this reset is what destroys
    // the object during the call.
    object.reset();
    return S_OK;
}

HRESULT RecordingSink::OnCreateObject(IUnknown*, const std::wstring& objectId, std::unique_ptr<MediaObject>&& result)
{
    // Written without mutex_, but before Record takes it. A test that waits for the outcome before
    // it reads created therefore sees the stored object.
    created = std::move(result);
    Record(L"create " + objectId, true);
    return S_OK;
}

HRESULT RecordingSink::OnDestroyObject(IUnknown*)
{
    Record(L"destroy", true);
    return S_OK;
}

HRESULT RecordingSink::OnUpdateObject(IUnknown*)
{
    Record(L"update", true);
    return S_OK;
}

HRESULT RecordingSink::OnImportResource(IUnknown*, ULONG transferId)
{
    Record(L"import " + std::to_wstring(transferId), true);
    return S_OK;
}

HRESULT RecordingSink::OnExportResource(IUnknown*, ULONG transferId)
{
    Record(L"export " + std::to_wstring(transferId), true);
    return S_OK;
}

HRESULT RecordingSink::OnStopTransferResource(IUnknown*)
{
    Record(L"stop-transfer", true);
    return S_OK;
}

HRESULT RecordingSink::OnTransferProgress(IUnknown*, UpnpTransferStatus status, LONGLONG length, LONGLONG total)
{
    // The status is written as its number, not as a name.
    Record(L"progress " + std::to_wstring(status) + L" " + std::to_wstring(length) + L" " + std::to_wstring(total),
           true);
    return S_OK;
}

HRESULT RecordingSink::OnDeleteResource(IUnknown*)
{
    Record(L"delete-resource", true);
    return S_OK;
}

HRESULT RecordingSink::OnCreateReference(IUnknown*, const std::wstring& newId)
{
    Record(L"reference " + newId, true);
    return S_OK;
}

HRESULT RecordingSink::OnProtocolInfo(IUnknown*, ULONG sourceCount, const wchar_t* const* sources, ULONG sinkCount,
                                      const wchar_t* const* sinks)
{
    // The prefixes keep the two lists apart in one line, sources first. With both counts 0 the
    // line is just "protocol-info".
    std::wstring line = L"protocol-info";
    for (ULONG i = 0; i < sourceCount; ++i)
        line += L" source:" + std::wstring(sources[i]);
    for (ULONG i = 0; i < sinkCount; ++i)
        line += L" sink:" + std::wstring(sinks[i]);
    Record(line, true);
    return S_OK;
}

HRESULT RecordingSink::OnPrepareForConnection(IUnknown*, ULONG connectionId, LONG avTransportId, LONG rcsId)
{
    Record(L"prepare " + std::to_wstring(connectionId) + L" " + std::to_wstring(avTransportId) + L" "
               + std::to_wstring(rcsId),
           true);
    return S_OK;
}

HRESULT RecordingSink::OnConnectionComplete(IUnknown*)
{
    Record(L"connection-complete", true);
    return S_OK;
}

HRESULT RecordingSink::OnCurrentConnectionIDs(IUnknown*, ULONG count, const ULONG* ids)
{
    std::wstring line = L"connection-ids";
    for (ULONG i = 0; i < count; ++i)
        line += L" " + std::to_wstring(ids[i]);
    Record(line, true);
    return S_OK;
}

HRESULT RecordingSink::OnCurrentConnectionInfo(IUnknown*, LONG rcsId, LONG avTransportId,
                                               const std::wstring& protocolInfo,
                                               const std::wstring& peerConnectionManager, ULONG peerConnectionId,
                                               UpnpDirection direction, UpnpConnectionStatus status)
{
    // The rcsId comes before the avTransportId here, the reverse of the "prepare" line. The
    // strings are not quoted, so an empty one shows as two spaces in a row.
    Record(L"connection-info " + std::to_wstring(rcsId) + L" " + std::to_wstring(avTransportId) + L" " + protocolInfo
               + L" " + peerConnectionManager + L" " + std::to_wstring(peerConnectionId) + L" "
               + std::to_wstring(direction) + L" " + std::to_wstring(status),
           true);
    return S_OK;
}
