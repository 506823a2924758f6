/*
 * Gives a derived sink a neutral answer for each outcome it does not override, so the caller sees
 * success and carries on.
 */
#pragma once
// A ContentDirectory completion sink that answers every outcome with S_OK and does
// nothing, for receivers that care about a few: they override those.
#include "idl/ContentDirectorySink.h"

struct ContentDirectorySinkDefaults : IContentDirectorySink {
    // Errors are swallowed too: a receiver that must learn of a failed action has to override this
    // one.
    HRESULT OnError(IUnknown*, HRESULT) override { return S_OK; }
    HRESULT OnBrowse(IUnknown*, ULONG, ULONG, ULONG) override { return S_OK; }
    HRESULT OnSortCapabilities(IUnknown*, BOOL, const std::wstring*, ULONG) override { return S_OK; }
    HRESULT OnSearchCapabilities(IUnknown*, BOOL, const std::wstring*, ULONG) override { return S_OK; }
    HRESULT OnSystemUpdateID(IUnknown*, ULONG) override { return S_OK; }
    HRESULT OnSearch(IUnknown*, ULONG, ULONG, ULONG) override { return S_OK; }
    // The object is not moved from, so it stays with the caller; a receiver that wants the objects
    // of a Result overrides this.
    HRESULT OnResultObject(IUnknown*, std::unique_ptr<MediaObject>&&) override { return S_OK; }
    // As with OnResultObject, the new object is left with the caller.
    HRESULT OnCreateObject(IUnknown*, const std::wstring&, std::unique_ptr<MediaObject>&&) override { return S_OK; }
    HRESULT OnDestroyObject(IUnknown*) override { return S_OK; }
    HRESULT OnUpdateObject(IUnknown*) override { return S_OK; }
    HRESULT OnImportResource(IUnknown*, ULONG) override { return S_OK; }
    HRESULT OnExportResource(IUnknown*, ULONG) override { return S_OK; }
    HRESULT OnStopTransferResource(IUnknown*) override { return S_OK; }
    HRESULT OnTransferProgress(IUnknown*, UpnpTransferStatus, LONGLONG, LONGLONG) override { return S_OK; }
    HRESULT OnDeleteResource(IUnknown*) override { return S_OK; }
    HRESULT OnCreateReference(IUnknown*, const std::wstring&) override { return S_OK; }
};
