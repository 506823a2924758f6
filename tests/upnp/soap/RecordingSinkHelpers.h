#pragma once
// A ContentDirectory and ConnectionManager sink that records every call, for the SOAP
// tests and the response fuzz target (it needs no test framework).
#include "idl/ConnectionManagerSink.h"
#include "idl/ContentDirectorySink.h"
#include "platform/com/ComObject.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// Records each call as one line ("error 0x80004005", "browse 3 3 7", "object <title>")
// from any thread.
class RecordingSink final : public ComObject<IContentDirectorySink, IConnectionManagerSink> {
public:
    std::vector<std::wstring> Calls();
    // The titles of the objects received, in order.
    std::vector<std::wstring> Titles();
    // Waits for the first outcome (OnError or a result operation other than
    // OnResultObject); false after a generous time-out.
    bool WaitForOutcome();
    // Waits until that many objects arrived.
    bool WaitForObjects(std::size_t count);
    std::size_t Outcomes();

    std::unique_ptr<MediaObject> created;

    HRESULT OnError(IUnknown* requester, HRESULT error) override;
    HRESULT OnBrowse(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) override;
    HRESULT OnSortCapabilities(IUnknown* requester, BOOL all, const std::wstring* capabilities, ULONG count) override;
    HRESULT OnSearchCapabilities(IUnknown* requester, BOOL all, const std::wstring* capabilities, ULONG count) override;
    HRESULT OnSystemUpdateID(IUnknown* requester, ULONG id) override;
    HRESULT OnSearch(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) override;
    HRESULT OnResultObject(IUnknown* requester, std::unique_ptr<MediaObject>&& object) override;
    HRESULT OnCreateObject(IUnknown* requester, const std::wstring& objectId,
                           std::unique_ptr<MediaObject>&& result) override;
    HRESULT OnDestroyObject(IUnknown* requester) override;
    HRESULT OnUpdateObject(IUnknown* requester) override;
    HRESULT OnImportResource(IUnknown* requester, ULONG transferId) override;
    HRESULT OnExportResource(IUnknown* requester, ULONG transferId) override;
    HRESULT OnStopTransferResource(IUnknown* requester) override;
    HRESULT OnTransferProgress(IUnknown* requester, UpnpTransferStatus status, LONGLONG length,
                               LONGLONG total) override;
    HRESULT OnDeleteResource(IUnknown* requester) override;
    HRESULT OnCreateReference(IUnknown* requester, const std::wstring& newId) override;
    HRESULT OnProtocolInfo(IUnknown* requester, ULONG sourceCount, const wchar_t* const* sources, ULONG sinkCount,
                           const wchar_t* const* sinks) override;
    HRESULT OnPrepareForConnection(IUnknown* requester, ULONG connectionId, LONG avTransportId, LONG rcsId) override;
    HRESULT OnConnectionComplete(IUnknown* requester) override;
    HRESULT OnCurrentConnectionIDs(IUnknown* requester, ULONG count, const ULONG* ids) override;
    HRESULT OnCurrentConnectionInfo(IUnknown* requester, LONG rcsId, LONG avTransportId,
                                    const std::wstring& protocolInfo, const std::wstring& peerConnectionManager,
                                    ULONG peerConnectionId, UpnpDirection direction,
                                    UpnpConnectionStatus status) override;

private:
    void Record(std::wstring line, bool outcome);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::wstring> calls_;
    std::vector<std::wstring> titles_;
    std::size_t outcomes_ = 0;
};
