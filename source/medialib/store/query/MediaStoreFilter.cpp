/*
 * Turns a parsed UPnP filter into flags and pairs of name ids that decide what is loaded and
 * written. SetFilter discards the previous filter first, and FilterAdmits then looks for an exact
 * pair, where -1 stands for the half that is not named. A null filter admits everything, while an
 * empty one admits the title alone.
 */
#include "medialib/store/MediaStore.h"

#include "avvocab/UpnpFilter.h"

#include <new>

namespace {

constexpr std::wstring_view kContainer = L"container";

bool NamesContainer(const UpnpFilterEntry& entry)
{
    return entry.element.empty() || entry.element == kContainer;
}

}

HRESULT MediaStore::SetFilter(const std::vector<UpnpFilterEntry>* filter)
{
    filterFlags = FilterFlags{};
    allAddressesAdmitted = false;
    admittedPairs.clear();
    if (!filter)
        return S_OK;
    filterFlags.filterSet = TRUE;
    try {
        admittedPairs.emplace(wellKnownIds[WellKnownName::Title], -1);
        for (const UpnpFilterEntry& entry : *filter) {
            if (entry.attribute == L"childCount" && NamesContainer(entry)) {
                filterFlags.childCount = TRUE;
            } else if (entry.attribute == L"searchable" && NamesContainer(entry)) {
                filterFlags.searchable = TRUE;
            } else if (entry.element == L"ALLIP" && entry.attribute.empty()) {
                allAddressesAdmitted = true;
            } else {
                // An element alone gives (id, -1), an attribute alone (-1, id), and both together
                // (element id, attribute id).
                std::int64_t elementId = -1;
                std::int64_t attributeId = -1;
                HRESULT hr = S_OK;
                if (!entry.element.empty() && FAILED(hr = FindNameId(entry.element, &elementId)))
                    return hr;
                if (!entry.attribute.empty() && FAILED(hr = FindNameId(entry.attribute, &attributeId)))
                    return hr;
                if (elementId != -1 || attributeId != -1)
                    admittedPairs.emplace(elementId, attributeId);
            }
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

bool MediaStore::FilterAdmits(std::int64_t elementNameId, std::int64_t attributeNameId) const
{
    // Pairs do not imply each other: (res, -1) admits the element without its attributes, and
    // (res, size) admits the attribute but not the element.
    return !filterFlags.filterSet || admittedPairs.contains({elementNameId, attributeNameId});
}
