#pragma once
// The ContentDirectory implementation that the action objects call (over the library in
// the in-process server and the media server). Lists travel as C++ containers: both
// sides live in one program. local is 1 for the in-process role, 0 for the server role.
#include "idl/UpnpAvTypes.h"
#include "platform/com/Stream.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DidlObjectSink;
class MediaObject;
class UpnpAction;
class UpnpResponder;
struct IUpdateIdListener;
struct ServerAddressRecord;

struct IContentDirectoryService : IUnknown {
    static constexpr GUID Iid = MakeGuid("526BC31E-874D-4B1A-B1CC-8019CD513683");

    virtual HRESULT Poll() = 0;
    virtual HRESULT CheckUpdates() = 0;
    virtual HRESULT Compact() = 0;
    virtual HRESULT SetUpdateListener(IUpdateIdListener* listener) = 0;
    virtual HRESULT RemoveUpdateListener(IUnknown* listener) = 0;
    // all set means every property (the list is then empty).
    virtual HRESULT GetSearchCapabilities(BOOL* all, std::vector<std::wstring>* capabilities) = 0;
    virtual HRESULT GetSortCapabilities(BOOL* all, std::vector<std::wstring>* capabilities) = 0;
    virtual HRESULT GetSystemUpdateID(ULONG* id) = 0;
    // Objects go to the receiver (in-process role) or as DIDL-Lite text into the
    // responder's stream (server role); addresses name the host in resource URLs.
    virtual HRESULT Browse(const ServerAddressRecord* addresses, std::wstring_view objectId, BOOL local, BOOL ownClient,
                           UpnpBrowseFlag browseFlag, const UpnpFilterList& filter,
                           const std::vector<SortCriterion>& sort, ULONG startingIndex, ULONG requestedCount,
                           ULONG* totalMatches, ULONG* numberReturned, ULONG* updateId, DidlObjectSink* receiver,
                           UpnpResponder* responder, UpnpAction* action) = 0;
    virtual HRESULT Search(const ServerAddressRecord* addresses, LONGLONG containerId, BOOL local, BOOL ownClient,
                           const std::vector<SearchCriterion>& criteria, const UpnpFilterList& filter,
                           const std::vector<SortCriterion>& sort, ULONG startingIndex, ULONG requestedCount,
                           ULONG* totalMatches, ULONG* numberReturned, ULONG* updateId, DidlObjectSink* receiver,
                           UpnpResponder* responder, UpnpAction* action) = 0;
    // The server role passes the Elements text, the in-process role a ready-made object
    // and a place for the created object.
    virtual HRESULT CreateObject(LONGLONG containerId, const std::wstring* elementsText, MediaObject* elements,
                                 LONGLONG* newId, std::unique_ptr<MediaObject>* result, UpnpResponder* responder,
                                 BOOL local) = 0;
    virtual HRESULT DestroyObject(std::wstring_view objectId, BOOL local) = 0;
    virtual HRESULT UpdateObject(std::wstring_view objectId, BOOL local, const UpnpTagValueList& currentValues,
                                 const UpnpTagValueList& newValues) = 0;
    virtual HRESULT ImportResource(std::wstring_view sourceUri, std::wstring_view destinationUri,
                                   ULONG* transferId) = 0;
    virtual HRESULT ExportResource(std::wstring_view sourceUri, std::wstring_view destinationUri,
                                   ULONG* transferId) = 0;
    virtual HRESULT StopTransferResource(ULONG transferId) = 0;
    virtual HRESULT GetTransferProgress(ULONG transferId, UpnpTransferStatus* status, LONGLONG* length,
                                        LONGLONG* total) = 0;
    virtual HRESULT DeleteResource(std::wstring_view resourceUri) = 0;
    virtual HRESULT CreateReference(std::wstring_view containerId, std::wstring_view objectId, std::wstring* newId) = 0;
    // The file (or stream) and MIME type behind a streaming path.
    virtual HRESULT ResolveResource(std::wstring_view path, std::wstring* filePath, IStream** stream,
                                    std::wstring* mimeType) = 0;
};
