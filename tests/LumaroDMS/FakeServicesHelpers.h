/*
 * Stands in for the real service while a test watches how a caller drives it. Poll raises a
 * counter and CheckUpdates appends the counter's value to a list, so the list shows how the two
 * calls interleave. The listener that is set can be fetched back, which lets a test call it as the
 * service would. State reached from several threads is either atomic or guarded by the mutex.
 */
#pragma once
// A ContentDirectory service that counts the periodic calls the media server makes
// and keeps the listener it is given; every action answers E_NOTIMPL.
#include "idl/ContentDirectoryService.h"
#include "idl/UpdateIdListener.h"
#include "platform/com/ComObject.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace dms_test {

class FakeContentDirectory final : public ComObject<IContentDirectoryService> {
public:
    // Atomic because Poll raises it without taking lock_.
    std::atomic<int> polls{0};
    std::atomic<int> listenerRemovals{0};
    // Read without lock_, so set it before another thread can call GetSystemUpdateID.
    ULONG systemUpdateId = 0;

    // The poll count at each CheckUpdates.
    std::vector<int> Checks() const;
    // Returns the bare pointer after lock_ is released, so it is usable only while the object is
    // still held somewhere.
    IUpdateIdListener* Listener() const;

    HRESULT Poll() override;
    HRESULT CheckUpdates() override;
    HRESULT Compact() override { return E_NOTIMPL; }
    HRESULT SetUpdateListener(IUpdateIdListener* listener) override;
    HRESULT RemoveUpdateListener(IUnknown* listener) override;
    HRESULT GetSearchCapabilities(BOOL*, std::vector<std::wstring>*) override { return E_NOTIMPL; }
    HRESULT GetSortCapabilities(BOOL*, std::vector<std::wstring>*) override { return E_NOTIMPL; }
    // The one action that succeeds: it copies systemUpdateId to id, which must not be null.
    HRESULT GetSystemUpdateID(ULONG* id) override;
    HRESULT Browse(const ServerAddressRecord*, std::wstring_view, BOOL, BOOL, UpnpBrowseFlag, const UpnpFilterList&,
                   const std::vector<SortCriterion>&, ULONG, ULONG, ULONG*, ULONG*, ULONG*, DidlObjectSink*,
                   UpnpResponder*, UpnpAction*) override
    {
        return E_NOTIMPL;
    }
    HRESULT Search(const ServerAddressRecord*, LONGLONG, BOOL, BOOL, const std::vector<SearchCriterion>&,
                   const UpnpFilterList&, const std::vector<SortCriterion>&, ULONG, ULONG, ULONG*, ULONG*, ULONG*,
                   DidlObjectSink*, UpnpResponder*, UpnpAction*) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateObject(LONGLONG, const std::wstring*, MediaObject*, LONGLONG*, std::unique_ptr<MediaObject>*,
                         UpnpResponder*, BOOL) override
    {
        return E_NOTIMPL;
    }
    HRESULT DestroyObject(std::wstring_view, BOOL) override { return E_NOTIMPL; }
    HRESULT UpdateObject(std::wstring_view, BOOL, const UpnpTagValueList&, const UpnpTagValueList&) override
    {
        return E_NOTIMPL;
    }
    HRESULT ImportResource(std::wstring_view, std::wstring_view, ULONG*) override { return E_NOTIMPL; }
    HRESULT ExportResource(std::wstring_view, std::wstring_view, ULONG*) override { return E_NOTIMPL; }
    HRESULT StopTransferResource(ULONG) override { return E_NOTIMPL; }
    HRESULT GetTransferProgress(ULONG, UpnpTransferStatus*, LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT DeleteResource(std::wstring_view) override { return E_NOTIMPL; }
    HRESULT CreateReference(std::wstring_view, std::wstring_view, std::wstring*) override { return E_NOTIMPL; }
    HRESULT ResolveResource(std::wstring_view, std::wstring*, IStream**, std::wstring*) override { return E_NOTIMPL; }

private:
    // Guards checks_ and listener_; mutable so that the const readers can lock it.
    mutable std::mutex lock_;
    // Equal neighbours mean that no poll came between two checks.
    std::vector<int> checks_;
    // Each SetUpdateListener replaces the previous one, so a single listener is held at a time.
    ComPtr<IUpdateIdListener> listener_;
};

}
