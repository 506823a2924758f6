#pragma once
// The SortCriteria argument: signed keys such as "+dc:title,-upnp:album@id".
#include "idl/UpnpAvTypes.h"
#include "platform/com/HResult.h"

#include <string>
#include <string_view>
#include <vector>

namespace UpnpSortCriteria {
// Replaces the list. An empty text gives an empty list; otherwise each entry of the
// escaped comma list is an optional "+" (ascending, also without a sign) or "-"
// (descending), then the property up to the first "@" and the attribute after it.
HRESULT Parse(std::wstring_view text, std::vector<SortCriterion>& list);
// Each key with its sign (always written), the property and "@" with the attribute
// when there is one, joined; no keys give the empty text.
std::wstring Format(const std::vector<SortCriterion>& list);
}
