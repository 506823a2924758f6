#pragma once
// Where a ContentDirectory action's outcome goes (the control point's service clients,
// the library's result objects). Every call names the requester first. In the remote
// client role OnResultObject comes on one pool thread and OnBrowse or OnSearch later on
// another, after the last object.
#include "idl/UpnpAvTypes.h"
#include "platform/com/Unknown.h"

#include <memory>
#include <string>

class MediaObject;

struct IContentDirectorySink : IUnknown {
    static constexpr GUID Iid = MakeGuid("D6FDA416-C826-4F84-9E26-7B67968093CC");

    virtual HRESULT OnError(IUnknown* requester, HRESULT error) = 0;
    virtual HRESULT OnBrowse(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) = 0;
    // all set: every property, no strings.
    virtual HRESULT OnSortCapabilities(IUnknown* requester, BOOL all, const std::wstring* capabilities,
                                       ULONG count) = 0;
    virtual HRESULT OnSearchCapabilities(IUnknown* requester, BOOL all, const std::wstring* capabilities,
                                         ULONG count) = 0;
    virtual HRESULT OnSystemUpdateID(IUnknown* requester, ULONG id) = 0;
    virtual HRESULT OnSearch(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) = 0;
    // On success the sink has taken the object.
    virtual HRESULT OnResultObject(IUnknown* requester, std::unique_ptr<MediaObject>&& object) = 0;
    virtual HRESULT OnCreateObject(IUnknown* requester, const std::wstring& objectId,
                                   std::unique_ptr<MediaObject>&& result) = 0;
    virtual HRESULT OnDestroyObject(IUnknown* requester) = 0;
    virtual HRESULT OnUpdateObject(IUnknown* requester) = 0;
    virtual HRESULT OnImportResource(IUnknown* requester, ULONG transferId) = 0;
    virtual HRESULT OnExportResource(IUnknown* requester, ULONG transferId) = 0;
    virtual HRESULT OnStopTransferResource(IUnknown* requester) = 0;
    virtual HRESULT OnTransferProgress(IUnknown* requester, UpnpTransferStatus status, LONGLONG length,
                                       LONGLONG total) = 0;
    virtual HRESULT OnDeleteResource(IUnknown* requester) = 0;
    virtual HRESULT OnCreateReference(IUnknown* requester, const std::wstring& newId) = 0;
};
