/*
 * Answers filter searches from the installed-filter table. EnumMatchingFilters packs its input and
 * output arguments into two PinDemand records and tests each row of InstalledFiltersByMerit
 * against both. The test narrows from side to pin to media type, and the rows that pass go on, in
 * the order they were read, to EnumerateFilterMonikers, which wraps them for the caller.
 */
#include "platform/dshow/core/FilterMapper.h"

#include "platform/dshow/core/FilterMoniker.h"

namespace {
// What one side (inputs or outputs) of a filter must offer.
struct PinDemand {
    // When false, SideMatches accepts any filter and the other fields are not read.
    bool needed;
    bool output;
    bool rendered;
    // Counts pairs, not GUIDs: pairs holds twice as many entries, each major type followed by its
    // subtype.
    DWORD pairCount;
    const GUID* pairs;
    const REGPINMEDIUM* medium;
    const CLSID* category;
};

// A GUID_NULL in the request is a wildcard in both modes, but a registered GUID_NULL is one only
// when exactMatch is false. A pin registered as video with subtype GUID_NULL therefore meets a
// request for video/RGB24 loosely, and fails it exactly.
bool TypeMatches(const InstalledMediaType& registered, const GUID* pair, bool exactMatch)
{
    auto matches = [exactMatch](const GUID& have, const GUID& asked) {
        return asked == GUID_NULL || have == asked || (!exactMatch && have == GUID_NULL);
    };
    return matches(registered.majorType, pair[0]) && matches(registered.subtype, pair[1]);
}

bool PinMatches(const InstalledPin& pin, const PinDemand& demand, bool exactMatch)
{
    if (((pin.flags & REG_PINFLAG_B_OUTPUT) != 0) != demand.output)
        return false;
    if (demand.rendered && !(pin.flags & REG_PINFLAG_B_RENDERER))
        return false;
    // Without pairs, direction and the renderer flag decide alone, so even a pin with no
    // registered types passes.
    if (demand.pairCount == 0)
        return true;
    // One hit between any asked pair and any registered type is enough. Pair 1 is read from
    // pairs[2] and pairs[3].
    for (DWORD i = 0; i < demand.pairCount; ++i)
        for (const auto& type : pin.types)
            if (TypeMatches(type, demand.pairs + 2 * i, exactMatch))
                return true;
    return false;
}

// A single pin has to meet the whole demand; partial matches on two pins do not add up.
bool SideMatches(const InstalledFilter& filter, const PinDemand& demand, bool exactMatch)
{
    if (!demand.needed)
        return true;
    if (demand.medium || (demand.category && *demand.category != GUID_NULL))
        return false;
    for (const auto& pin : filter.pins)
        if (PinMatches(pin, demand, exactMatch))
            return true;
    return false;
}
}

HRESULT CFilterMapper2::CreateCategory(REFCLSID, DWORD, LPCWSTR)
{
    return E_NOTIMPL;
}

HRESULT CFilterMapper2::UnregisterFilter(const CLSID*, LPCWSTR, REFCLSID)
{
    return E_NOTIMPL;
}

HRESULT CFilterMapper2::RegisterFilter(REFCLSID, LPCWSTR, IMoniker**, const CLSID*, LPCWSTR, const REGFILTER2*)
{
    return E_NOTIMPL;
}

HRESULT CFilterMapper2::EnumMatchingFilters(IEnumMoniker** monikers, DWORD flags, BOOL exactMatch, DWORD merit,
                                            BOOL inputNeeded, DWORD inputTypes, const GUID* inputTypePairs,
                                            const REGPINMEDIUM* inputMedium, const CLSID* inputCategory, BOOL render,
                                            BOOL outputNeeded, DWORD outputTypes, const GUID* outputTypePairs,
                                            const REGPINMEDIUM* outputMedium, const CLSID* outputCategory)
{
    if (!monikers)
        return E_POINTER;
    *monikers = nullptr;
    if (flags != 0 || (inputTypes && !inputTypePairs) || (outputTypes && !outputTypePairs))
        return E_INVALIDARG;
    const PinDemand inputs{inputNeeded || render, false,       render != FALSE, inputTypes,
                           inputTypePairs,        inputMedium, inputCategory};
    const PinDemand outputs{outputNeeded != FALSE, true,         false,         outputTypes,
                            outputTypePairs,       outputMedium, outputCategory};
    std::vector<InstalledFilter> matching;
    // The row is moved out only after both sides have been tested, because the move empties it. A
    // merit equal to the floor passes.
    for (auto& filter : InstalledFiltersByMerit()) {
        if (filter.merit >= merit && SideMatches(filter, inputs, exactMatch)
            && SideMatches(filter, outputs, exactMatch))
            matching.push_back(std::move(filter));
    }
    // No match is not an error: an empty vector still gives S_OK and an enumerator without
    // monikers.
    return EnumerateFilterMonikers(matching, CLSID_LegacyAmFilterCategory, monikers);
}

HRESULT CFilterMapper2::ParseFilterData(BYTE* data, ULONG size, BYTE** record)
{
    // The leading :: selects the free function; without it the name would resolve to this method
    // and call itself without end.
    return ::ParseFilterData(data, size, record);
}

HRESULT CFilterMapper2::CreateFilterData(REGFILTER2*, BYTE**, ULONG*)
{
    return E_NOTIMPL;
}
