#pragma once
// Passes the answers of a request's actions on to the request while it lives, and
// holds no reference to it. Detach waits for an answer being passed on; afterwards
// answers are dropped (result objects destroyed).
#include "idl/ContentDirectorySink.h"
#include "platform/com/ComObject.h"

#include <mutex>

class ResultSinkForwarder final : public ComObject<IContentDirectorySink> {
public:
    explicit ResultSinkForwarder(IContentDirectorySink* request) : request_(request) {}

    void Detach()
    {
        std::lock_guard hold(lock_);
        request_ = nullptr;
    }

    HRESULT OnError(IUnknown* requester, HRESULT error) override
    {
        std::lock_guard hold(lock_);
        return request_ ? request_->OnError(requester, error) : S_OK;
    }
    HRESULT OnBrowse(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) override
    {
        std::lock_guard hold(lock_);
        return request_ ? request_->OnBrowse(requester, totalMatches, numberReturned, updateId) : S_OK;
    }
    HRESULT OnSearch(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) override
    {
        std::lock_guard hold(lock_);
        return request_ ? request_->OnSearch(requester, totalMatches, numberReturned, updateId) : S_OK;
    }
    HRESULT OnResultObject(IUnknown* requester, std::unique_ptr<MediaObject>&& object) override
    {
        std::lock_guard hold(lock_);
        return request_ ? request_->OnResultObject(requester, std::move(object)) : S_OK;
    }
    HRESULT OnSortCapabilities(IUnknown*, BOOL, const std::wstring*, ULONG) override { return S_OK; }
    HRESULT OnSearchCapabilities(IUnknown*, BOOL, const std::wstring*, ULONG) override { return S_OK; }
    HRESULT OnSystemUpdateID(IUnknown*, ULONG) override { return S_OK; }
    HRESULT OnCreateObject(IUnknown*, const std::wstring&, std::unique_ptr<MediaObject>&&) override { return S_OK; }
    HRESULT OnDestroyObject(IUnknown*) override { return S_OK; }
    HRESULT OnUpdateObject(IUnknown*) override { return S_OK; }
    HRESULT OnImportResource(IUnknown*, ULONG) override { return S_OK; }
    HRESULT OnExportResource(IUnknown*, ULONG) override { return S_OK; }
    HRESULT OnStopTransferResource(IUnknown*) override { return S_OK; }
    HRESULT OnTransferProgress(IUnknown*, UpnpTransferStatus, LONGLONG, LONGLONG) override { return S_OK; }
    HRESULT OnDeleteResource(IUnknown*) override { return S_OK; }
    HRESULT OnCreateReference(IUnknown*, const std::wstring&) override { return S_OK; }

private:
    std::recursive_mutex lock_;
    IContentDirectorySink* request_;
};
