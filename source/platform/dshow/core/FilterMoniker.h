#pragma once
// The monikers that the device enumerator and the filter mapper hand out, one per
// installed filter: the display name "@device:sw:{category}\{clsid}", BindToObject
// creating the filter, and BindToStorage giving a read-only property bag with
// "FriendlyName" (text), "CLSID" (braced text) and "FilterData" (a byte array, the
// version-2 blob of FilterData.h). A property the bag does not hold is E_INVALIDARG.
// A moniker keeps a copy of its table row, so a row unregistered later still binds
// to what it described.
#include "platform/com/ComObject.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/InstalledFilters.h"

#include <vector>

class CFilterMoniker : public ComObject<IMoniker> {
public:
    CFilterMoniker(InstalledFilter filter, const GUID& category);

    HRESULT GetClassID(CLSID* classId) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
    HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** object) override;
    HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID riid, void** object) override;
    HRESULT Reduce(IBindCtx* context, DWORD howFar, IMoniker** left, IMoniker** reduced) override;
    HRESULT ComposeWith(IMoniker* right, BOOL onlyIfNotGeneric, IMoniker** composite) override;
    HRESULT Enum(BOOL forward, IEnumMoniker** monikers) override;
    HRESULT IsEqual(IMoniker* other) override;
    HRESULT Hash(DWORD* hash) override;
    HRESULT IsRunning(IBindCtx* context, IMoniker* left, IMoniker* newlyRunning) override;
    HRESULT GetTimeOfLastChange(IBindCtx* context, IMoniker* left, FILETIME* time) override;
    HRESULT Inverse(IMoniker** inverse) override;
    HRESULT CommonPrefixWith(IMoniker* other, IMoniker** prefix) override;
    HRESULT RelativePathTo(IMoniker* other, IMoniker** relative) override;
    HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) override;
    HRESULT ParseDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR name, ULONG* eaten,
                             IMoniker** result) override;
    HRESULT IsSystemMoniker(DWORD* kind) override;

private:
    std::wstring DisplayName() const;

    const InstalledFilter filter_;
    const GUID category_;
};

class CFilterPropertyBag : public ComObject<IPropertyBag> {
public:
    explicit CFilterPropertyBag(InstalledFilter filter);
    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* errorLog) override;
    // The bag is read-only: E_ACCESSDENIED.
    HRESULT Write(LPCOLESTR name, VARIANT* value) override;

private:
    const InstalledFilter filter_;
};

// An enumerator over one moniker per filter, listed under the category; E_OUTOFMEMORY
// when it cannot be made.
HRESULT EnumerateFilterMonikers(const std::vector<InstalledFilter>& filters, const GUID& category,
                                IEnumMoniker** monikers);
