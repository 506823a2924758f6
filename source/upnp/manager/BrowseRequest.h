#pragma once
// The browse of one container on one server (the manager's StartBrowse): Browse page by
// page (MergingRequest) on the target server, its objects merged into
// the live list (data containers dropped), refreshed when that server announces a
// change of the browsed container. Records of any other server finish at once.
#include "idl/ResultList.h"
#include "upnp/UpnpArgValue.h"
#include "upnp/manager/MergingRequest.h"

class BrowseRequest final : public RemoteRequestWith<IResultList, MergingRequest> {
public:
    struct Setup {
        IMediaServerEntry* target = nullptr;
        std::wstring objectId;
        bool browseChildren = true;
        UpnpFilterList filter;
        std::vector<SortCriterion> sortCriteria;
    };

    explicit BrowseRequest(Setup setup);

    HRESULT SetListener(IUnknown* listener) override { return RemoteRequest::SetListener(listener); }
    LONG GetCount() override { return EntryCount(); }
    HRESULT GetTitle(LONG position, BSTR* title) override { return EntryTitle(position, title); }
    HRESULT GetProperty(LONG position, const wchar_t* property, const wchar_t* attribute, BSTR* value) override
    {
        return EntryProperty(position, property, attribute, value);
    }
    HRESULT GetItem(LONG position, std::unique_ptr<MediaObject>* copy, IUnknown** origin) override
    {
        return EntryItem(position, copy, origin);
    }
    HRESULT Refresh(IUnknown* service) override { return RefreshService(service); }
    HRESULT Cancel() override { return RemoteRequest::Cancel(); }
    LONG IsBusy() override { return Busy(); }

protected:
    HRESULT StartAction(IContentDirectoryClient* client, RemoteResultList* list, ULONG startingIndex,
                        ULONG requestedCount) override;
    bool WantsRefresh(IContentDirectoryClient* client, const ContainerUpdatePair* pairs, ULONG count) override;
    HRESULT OnBrowse(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) override
    {
        return Answered(requester, totalMatches, numberReturned, updateId);
    }

private:
    std::wstring objectId_;
    bool browseChildren_;
    UpnpFilterList filter_;
    std::vector<SortCriterion> sortCriteria_;
};
