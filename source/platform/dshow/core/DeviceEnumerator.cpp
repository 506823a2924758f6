/*
 * Answers a category request by narrowing the merit-ordered table of installed filters and
 * wrapping the rest as monikers.
 */
#include "platform/dshow/core/DeviceEnumerator.h"

#include "platform/dshow/core/FilterMoniker.h"

HRESULT CSystemDeviceEnum::CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD)
{
    if (!monikers)
        return E_POINTER;
    *monikers = nullptr;
    std::vector<InstalledFilter> listed;
    for (auto& filter : InstalledFiltersByMerit()) {
        // GUID_NULL matches nothing, so filters registered without a category appear only in the
        // legacy listing.
        if (category == CLSID_LegacyAmFilterCategory || (category != GUID_NULL && filter.category == category))
            listed.push_back(std::move(filter));
    }
    if (listed.empty())
        return S_FALSE;
    return EnumerateFilterMonikers(listed, category, monikers);
}
