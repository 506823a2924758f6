#pragma once
// The filter mapper (CLSID_FilterMapper2) over the installed-filter table: it finds
// installed filters by merit and pin types, and parses "FilterData" blobs. Filters
// enter the table through RegisterInstalledFilter only, so the mapper's own
// registration calls answer E_NOTIMPL.
//
// A filter matches EnumMatchingFilters when its merit is at least the floor, when
// inputNeeded (or render) asks for an input pin and one of its input pins takes one
// of the input pairs (any input pin when no pair is given; with render, only a pin
// flagged as rendered), and likewise for outputNeeded. Installed pins carry no
// mediums or pin categories, so asking for one (other than GUID_NULL) matches no pin.
#include "platform/com/ComObject.h"
#include "platform/dshow/core/DeviceInterfaces.h"

class CFilterMapper2 : public ComObject<IFilterMapper2, IAMFilterData> {
public:
    HRESULT CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) override;
    HRESULT UnregisterFilter(const CLSID* category, LPCWSTR instance, REFCLSID filter) override;
    HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category, LPCWSTR instance,
                           const REGFILTER2* registration) override;
    // E_INVALIDARG for flags other than 0 or a type count without its array.
    HRESULT EnumMatchingFilters(IEnumMoniker** monikers, DWORD flags, BOOL exactMatch, DWORD merit, BOOL inputNeeded,
                                DWORD inputTypes, const GUID* inputTypePairs, const REGPINMEDIUM* inputMedium,
                                const CLSID* inputCategory, BOOL render, BOOL outputNeeded, DWORD outputTypes,
                                const GUID* outputTypePairs, const REGPINMEDIUM* outputMedium,
                                const CLSID* outputCategory) override;

    HRESULT ParseFilterData(BYTE* data, ULONG size, BYTE** record) override;
    // Nothing but the installed-filter table writes the blob.
    HRESULT CreateFilterData(REGFILTER2* registration, BYTE** data, ULONG* size) override;
};
