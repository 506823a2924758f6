#pragma once
// Finding installed filters: the system device enumerator with its monikers and their
// property bags, the filter mapper with its filter-data parser, and the property-page
// interface of a filter, with their Windows identifiers and slot orders.
#include "platform/com/Date.h"
#include "platform/com/Stream.h"
#include "platform/com/Variant.h"
#include "platform/dshow/core/FilterData.h"
#include "platform/dshow/core/FilterInterfaces.h"

struct IBindCtx;
struct IErrorLog;

struct IPersistStream : IPersist {
    static constexpr GUID Iid = MakeGuid("00000109-0000-0000-C000-000000000046");
    using Base = IPersist;
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
};

struct IEnumMoniker;

struct IMoniker : IPersistStream {
    static constexpr GUID Iid = MakeGuid("0000000F-0000-0000-C000-000000000046");
    using Base = IPersistStream;
    // A filter moniker creates its filter (CoCreateInstance of the filter's class).
    virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** object) = 0;
    // A filter moniker hands out its IPropertyBag.
    virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID riid, void** object) = 0;
    virtual HRESULT Reduce(IBindCtx* context, DWORD howFar, IMoniker** left, IMoniker** reduced) = 0;
    virtual HRESULT ComposeWith(IMoniker* right, BOOL onlyIfNotGeneric, IMoniker** composite) = 0;
    virtual HRESULT Enum(BOOL forward, IEnumMoniker** monikers) = 0;
    virtual HRESULT IsEqual(IMoniker* other) = 0;
    virtual HRESULT Hash(DWORD* hash) = 0;
    virtual HRESULT IsRunning(IBindCtx* context, IMoniker* left, IMoniker* newlyRunning) = 0;
    virtual HRESULT GetTimeOfLastChange(IBindCtx* context, IMoniker* left, FILETIME* time) = 0;
    virtual HRESULT Inverse(IMoniker** inverse) = 0;
    virtual HRESULT CommonPrefixWith(IMoniker* other, IMoniker** prefix) = 0;
    virtual HRESULT RelativePathTo(IMoniker* other, IMoniker** relative) = 0;
    // A task-memory text the caller frees with CoTaskMemFree.
    virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) = 0;
    virtual HRESULT ParseDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR name, ULONG* eaten,
                                     IMoniker** result) = 0;
    virtual HRESULT IsSystemMoniker(DWORD* kind) = 0;
};

struct IEnumMoniker : IUnknown {
    static constexpr GUID Iid = MakeGuid("00000102-0000-0000-C000-000000000046");
    virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMoniker** clone) = 0;
};

struct IPropertyBag : IUnknown {
    static constexpr GUID Iid = MakeGuid("55272A00-42CB-11CE-8135-00AA004BB851");
    virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* errorLog) = 0;
    virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;
};

inline constexpr CLSID CLSID_SystemDeviceEnum = MakeGuid("62BE5D10-60EB-11D0-BD3B-00A0C911CE86");
// The device enumerator's categories: every installed filter, and the audio renderers.
inline constexpr CLSID CLSID_LegacyAmFilterCategory = MakeGuid("083863F1-70DE-11D0-BD40-00A0C911CE86");
inline constexpr CLSID CLSID_AudioRendererCategory = MakeGuid("E0F158E1-CB04-11D0-BD4E-00A0C911CE86");

struct ICreateDevEnum : IUnknown {
    static constexpr GUID Iid = MakeGuid("29840822-5B84-11D0-BD3B-00A0C911CE86");
    // S_FALSE with a null enumerator when the category lists nothing.
    virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD flags) = 0;
};

// The filter mapper's class; it serves IFilterMapper2 and IAMFilterData.
inline constexpr CLSID CLSID_FilterMapper2 = MakeGuid("CDA42200-BD88-11D0-BD4E-00A0C911CE86");

struct IFilterMapper2 : IUnknown {
    static constexpr GUID Iid = MakeGuid("B79BB0B0-33C1-11D1-ABE1-00A0C905F375");
    virtual HRESULT CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) = 0;
    virtual HRESULT UnregisterFilter(const CLSID* category, LPCWSTR instance, REFCLSID filter) = 0;
    virtual HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category,
                                   LPCWSTR instance, const REGFILTER2* registration) = 0;
    // Monikers of the installed filters whose merit is at least `merit` and whose pins
    // match: the type arrays hold (major type, subtype) pairs, `inputTypes` and
    // `outputTypes` counting pairs; GUID_NULL in a pair matches any type, and so does
    // GUID_NULL in a filter's registration unless exactMatch is set. Highest merit first,
    // filters of one merit in the order they were registered.
    virtual HRESULT EnumMatchingFilters(IEnumMoniker** monikers, DWORD flags, BOOL exactMatch, DWORD merit,
                                        BOOL inputNeeded, DWORD inputTypes, const GUID* inputTypePairs,
                                        const REGPINMEDIUM* inputMedium, const CLSID* inputCategory, BOOL render,
                                        BOOL outputNeeded, DWORD outputTypes, const GUID* outputTypePairs,
                                        const REGPINMEDIUM* outputMedium, const CLSID* outputCategory) = 0;
};

struct IAMFilterData : IUnknown {
    static constexpr GUID Iid = MakeGuid("97F7C4D4-547B-4A5F-8332-536430AD2E4D");
    // ParseFilterData of FilterData.h.
    virtual HRESULT ParseFilterData(BYTE* data, ULONG size, BYTE** record) = 0;
    virtual HRESULT CreateFilterData(REGFILTER2* registration, BYTE** data, ULONG* size) = 0;
};

struct CAUUID {
    ULONG cElems;
    GUID* pElems;
};

struct ISpecifyPropertyPages : IUnknown {
    static constexpr GUID Iid = MakeGuid("B196B28B-BAB4-101A-B69C-00AA00341D07");
    // The pages' class identifiers in task memory, freed by the caller.
    virtual HRESULT GetPages(CAUUID* pages) = 0;
};
