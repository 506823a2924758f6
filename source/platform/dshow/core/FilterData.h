#pragma once
// "FilterData": the filter registration data of one installed filter, as the device
// enumerator's property bags hand it out. It is written in one layout, version 2: a
// header (version, merit, pin count, a reserved word), one record per pin (signature
// "<n>pi3", flags, instances, type count, medium count, category offset), after each pin
// its type records ("<n>ty3", reserved word, offsets of the major type and subtype),
// and the GUIDs at the end, every offset counted from the blob's start. The parser
// also reads version 1 (pins "<n>pin" with name, rendered, output, zero, many,
// connects-to-filter, connects-to-pin and type count; types "<n>typ").
//
// The blob is untrusted (the machine hive is shared with other programs): every count
// and offset is held against its size, and a blob that does not hold what it claims is
// refused with E_INVALIDARG.
#include "platform/dshow/core/InstalledFilters.h"

#include <vector>

struct REGPINTYPES {
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
};

struct REGPINMEDIUM {
    CLSID clsMedium;
    DWORD dw1;
    DWORD dw2;
};

struct REGFILTERPINS {
    LPWSTR strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID* clsConnectsToFilter;
    const wchar_t* strConnectsToPin;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
};

struct REGFILTERPINS2 {
    DWORD dwFlags;
    UINT cInstances;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
    UINT nMediums;
    const REGPINMEDIUM* lpMedium;
    const CLSID* clsPinCategory;
};

struct REGFILTER2 {
    DWORD dwVersion;
    DWORD dwMerit;
    union {
        struct {
            ULONG cPins;
            const REGFILTERPINS* rgPins;
        };
        struct {
            ULONG cPins2;
            const REGFILTERPINS2* rgPins2;
        };
    };
};

// The version-2 blob of the filter's merit and pins.
std::vector<BYTE> WriteFilterData(const InstalledFilter& filter);

// Reads a version 1 or 2 blob into one task-memory block that starts with a pointer to
// its REGFILTER2 (everything it points to lies in the same block; CoTaskMemFree frees
// it). The record keeps the blob's version.
HRESULT ParseFilterData(const BYTE* data, ULONG size, BYTE** record);
