#pragma once
// The client side of one server's ContentDirectory: one typed operation per action,
// event-receiver registration and the capability tests. An operation builds its action,
// fills the in-arguments (texts copied, lists taken over), and sends it; the outcome
// reaches the sink later, with this client as the requester. Operations answer
// E_OUTOFMEMORY when the action cannot be made, else the result of sending it.
#include "idl/CancelToken.h"
#include "idl/ContentDirectoryEvents.h"
#include "idl/ContentDirectorySink.h"
#include "idl/UpnpAvTypes.h"
#include "idl/UpnpServiceClient.h"

#include <memory>
#include <string>
#include <vector>

class MediaElement;
class MediaObject;

struct IContentDirectoryClient : IUpnpServiceClient {
    static constexpr GUID Iid = MakeGuid("9F74E706-F5CF-4B9D-A38D-EB29539937E0");
    using Base = IUpnpServiceClient;

    // Appended with a reference; the same receiver may be added twice.
    virtual HRESULT AddEventReceiver(IContentDirectoryEvents* receiver) = 0;
    // Removes the first entry that is the same object.
    virtual HRESULT RemoveEventReceiver(IContentDirectoryEvents* receiver) = 0;

    // The cancel token may be null; objects go to the sink's OnResultObject.
    virtual HRESULT Browse(const std::wstring& objectId, UpnpBrowseFlag browseFlag, UpnpFilterList filter,
                           std::vector<SortCriterion> sortCriteria, ULONG startingIndex, ULONG requestedCount,
                           IContentDirectorySink* sink, ICancelToken* cancel) = 0;
    virtual HRESULT GetSortCapabilities(IContentDirectorySink* sink) = 0;
    virtual HRESULT GetSearchCapabilities(IContentDirectorySink* sink) = 0;
    virtual HRESULT GetSystemUpdateID(IContentDirectorySink* sink) = 0;
    virtual HRESULT Search(const std::wstring& containerId, std::vector<SearchCriterion> searchCriteria,
                           UpnpFilterList filter, std::vector<SortCriterion> sortCriteria, ULONG startingIndex,
                           ULONG requestedCount, IContentDirectorySink* sink, ICancelToken* cancel) = 0;
    // Takes the object, whatever the outcome.
    virtual HRESULT CreateObject(const std::wstring& containerId, std::unique_ptr<MediaObject> object,
                                 IContentDirectorySink* sink) = 0;
    virtual HRESULT DestroyObject(const std::wstring& objectId, IContentDirectorySink* sink) = 0;
    // Two arrays of count slots (a null slot is an empty entry); their elements are
    // taken over.
    virtual HRESULT UpdateObject(const std::wstring& objectId, std::unique_ptr<MediaElement>* currentValues,
                                 std::unique_ptr<MediaElement>* newValues, ULONG count,
                                 IContentDirectorySink* sink) = 0;
    virtual HRESULT ImportResource(const std::wstring& sourceUri, const std::wstring& destinationUri,
                                   IContentDirectorySink* sink) = 0;
    virtual HRESULT ExportResource(const std::wstring& sourceUri, const std::wstring& destinationUri,
                                   IContentDirectorySink* sink) = 0;
    virtual HRESULT StopTransferResource(ULONG transferId, IContentDirectorySink* sink) = 0;
    virtual HRESULT GetTransferProgress(ULONG transferId, IContentDirectorySink* sink) = 0;
    virtual HRESULT DeleteResource(const std::wstring& resourceUri, IContentDirectorySink* sink) = 0;
    virtual HRESULT CreateReference(const std::wstring& containerId, const std::wstring& objectId,
                                    IContentDirectorySink* sink) = 0;

    // Whether the server sorts or searches on "property" or "property@attribute"; yes
    // until its capabilities are known, and when it answered "*".
    virtual HRESULT CanSort(const std::wstring& property, const std::wstring& attribute, BOOL* can) = 0;
    virtual HRESULT CanSearch(const std::wstring& property, const std::wstring& attribute, BOOL* can) = 0;
};
