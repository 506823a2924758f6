#pragma once
// One search over every server (the manager's StartSearch), or over the one server
// given: Search on container "0" page by page (MergingRequest), the answers
// merged into one sorted list without duplicates across servers unless they are
// allowed; with the resource key, entries that differ only in their "res" text stay
// apart. Any change a server announces refreshes its part.
#include "idl/ResultList.h"
#include "upnp/UpnpArgValue.h"
#include "upnp/manager/MergingRequest.h"

class MergedSearchRequest final : public RemoteRequestWith<ISortedResultList, MergingRequest> {
public:
    struct Setup {
        IMediaServerEntry* server = nullptr;
        bool allowDuplicates = false;
        bool resourceKey = false;
        std::vector<SearchCriterion> searchCriteria;
        UpnpFilterList filter;
        std::vector<SortCriterion> sortCriteria;
    };

    explicit MergedSearchRequest(Setup setup);

    HRESULT SetListener(IUnknown* listener) override { return RemoteRequest::SetListener(listener); }
    LONG GetCount() override { return EntryCount(); }
    LONG GetTotalMatches() override { return TotalMatches(); }
    HRESULT GetTitle(LONG position, BSTR* title) override { return EntryTitle(position, title); }
    HRESULT GetSortKey(LONG position, LONG keyIndex, BSTR* key) override
    {
        return EntrySortKey(position, keyIndex, key);
    }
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
    bool WantsRefresh(IContentDirectoryClient*, const ContainerUpdatePair* pairs, ULONG count) override
    {
        return pairs && count > 0;
    }
    HRESULT OnBrowse(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) override
    {
        return Answered(requester, totalMatches, numberReturned, updateId);
    }
    HRESULT OnSearch(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) override
    {
        return Answered(requester, totalMatches, numberReturned, updateId);
    }

private:
    std::vector<SearchCriterion> searchCriteria_;
    UpnpFilterList filter_;
    std::vector<SortCriterion> sortCriteria_;
};
