/*
 * Turns a SortCriteria text into criteria and back, with UpnpCsv doing the comma splitting,
 * joining and escaping. Parse returns S_OK on each path, so a malformed entry is kept as a
 * criterion rather than refused.
 */
#include "avvocab/UpnpSortCriteria.h"

#include "avvocab/UpnpCsv.h"

namespace UpnpSortCriteria {
HRESULT Parse(std::wstring_view text, std::vector<SortCriterion>& list)
{
    list.clear();
    if (text.empty())
        return S_OK;
    for (const std::wstring& entry : UpnpCsv::Split(text)) {
        SortCriterion criterion;
        std::wstring_view key = entry;
        if (!key.empty() && (key[0] == L'+' || key[0] == L'-')) {
            criterion.ascending = key[0] == L'+';
            key.remove_prefix(1);
        }
        // Without "@", find gives npos and substr(0, npos) keeps the whole key as the property.
        // "-upnp:album@id" gives descending, "upnp:album" and "id".
        std::size_t at = key.find(L'@');
        criterion.property = key.substr(0, at);
        if (at != std::wstring_view::npos)
            criterion.attribute = key.substr(at + 1);
        list.push_back(std::move(criterion));
    }
    return S_OK;
}

std::wstring Format(const std::vector<SortCriterion>& list)
{
    std::vector<std::wstring> keys;
    keys.reserve(list.size());
    for (const SortCriterion& criterion : list) {
        std::wstring key(1, criterion.ascending ? L'+' : L'-');
        key += criterion.property;
        // A key parsed from "dc:title@" has an empty attribute and is written back as "+dc:title".
        if (!criterion.attribute.empty())
            key += L'@' + criterion.attribute;
        keys.push_back(std::move(key));
    }
    return UpnpCsv::Join(keys);
}
}
