#pragma once
// The ContentDirectory service over the media library, for the media server program
// and the main program's in-process server. Every call uses the calling thread's store
// of the library's store index, so one object serves the one thread that opened it
// (the host's device chain thread): Poll and CheckUpdates from its tick, the rest from
// the actions it runs. Library codes become ContentDirectory errors per operation
// (ContentErrorMap.h). Browse of a grouping container's children is answered by a
// search of the whole library (CategoryBrowse.h), each result shown below the browsed
// id. Peers (local 0) may not create or update "res" and "upnp:albumArtURI" values
// other than http URLs: 712 "bad metadata", with nothing written.
#include "idl/ContentDirectoryService.h"
#include "idl/UpdateIdListener.h"
#include "platform/com/ComObject.h"
#include "platform/kernel/CriticalSection.h"

#include <memory>

class MediaStore;
class UpdateTracker;

class LocalContentDirectory final : public ComObject<IContentDirectoryService> {
public:
    LocalContentDirectory();
    ~LocalContentDirectory();

    // Takes the calling thread's store of the index (registered already) and starts
    // following its change counters from their present values.
    HRESULT Open(int storeIndex);

    HRESULT Poll() override;
    // The new SystemUpdateID first, then the containers collected by Poll, then those
    // known only by text (container id -1, update id 0). Without a listener the
    // changes are taken and dropped.
    HRESULT CheckUpdates() override;
    HRESULT Compact() override;
    HRESULT SetUpdateListener(IUpdateIdListener* listener) override;
    // Only when listener is the held listener, compared by COM identity.
    HRESULT RemoveUpdateListener(IUnknown* listener) override;
    HRESULT GetSearchCapabilities(BOOL* all, std::vector<std::wstring>* capabilities) override;
    HRESULT GetSortCapabilities(BOOL* all, std::vector<std::wstring>* capabilities) override;
    // The library's change counter as it is now; what CheckUpdates reports is left as
    // it was, so a peer asking for the value never hides the event from subscribers.
    HRESULT GetSystemUpdateID(ULONG* id) override;
    HRESULT Browse(const ServerAddressRecord* addresses, std::wstring_view objectId, BOOL local, BOOL ownClient,
                   UpnpBrowseFlag browseFlag, const UpnpFilterList& filter, const std::vector<SortCriterion>& sort,
                   ULONG startingIndex, ULONG requestedCount, ULONG* totalMatches, ULONG* numberReturned,
                   ULONG* updateId, DidlObjectSink* receiver, UpnpResponder* responder, UpnpAction* action) override;
    HRESULT Search(const ServerAddressRecord* addresses, LONGLONG containerId, BOOL local, BOOL ownClient,
                   const std::vector<SearchCriterion>& criteria, const UpnpFilterList& filter,
                   const std::vector<SortCriterion>& sort, ULONG startingIndex, ULONG requestedCount,
                   ULONG* totalMatches, ULONG* numberReturned, ULONG* updateId, DidlObjectSink* receiver,
                   UpnpResponder* responder, UpnpAction* action) override;
    // E_NOTIMPL without elements. The created object is browsed into result (in-process
    // role) or written as the Result text into the responder's stream (server role).
    HRESULT CreateObject(LONGLONG containerId, const std::wstring* elementsText, MediaObject* elements, LONGLONG* newId,
                         std::unique_ptr<MediaObject>* result, UpnpResponder* responder, BOOL local) override;
    HRESULT DestroyObject(std::wstring_view objectId, BOOL local) override;
    HRESULT UpdateObject(std::wstring_view objectId, BOOL local, const UpnpTagValueList& currentValues,
                         const UpnpTagValueList& newValues) override;
    HRESULT ImportResource(std::wstring_view sourceUri, std::wstring_view destinationUri, ULONG* transferId) override;
    HRESULT ExportResource(std::wstring_view sourceUri, std::wstring_view destinationUri, ULONG* transferId) override;
    HRESULT StopTransferResource(ULONG transferId) override;
    HRESULT GetTransferProgress(ULONG transferId, UpnpTransferStatus* status, LONGLONG* length,
                                LONGLONG* total) override;
    HRESULT DeleteResource(std::wstring_view resourceUri) override;
    HRESULT CreateReference(std::wstring_view containerId, std::wstring_view objectId, std::wstring* newId) override;
    // The path after "/media" ("/R15.mp3", %-escapes allowed): the file of a shared
    // object's resource, a stream of the cached picture for a ".jpg" that is gone
    // from the disk, and the MIME type. E_INVALIDARG for any mismatch.
    HRESULT ResolveResource(std::wstring_view path, std::wstring* filePath, IStream** stream,
                            std::wstring* mimeType) override;

private:
    HRESULT Store(MediaStore** store);
    void Report(IUpdateIdListener* listener, const std::vector<ContainerUpdateRecord>& records);

    CriticalSection lock_;
    int storeIndex_ = -1;
    std::unique_ptr<UpdateTracker> tracker_;
    ComPtr<IUpdateIdListener> listener_;
};
