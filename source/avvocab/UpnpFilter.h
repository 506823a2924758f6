#pragma once
// The Filter argument: a list of {element name, attribute name} entries (UpnpFilterEntry).
#include "idl/UpnpAvTypes.h"
#include "platform/com/HResult.h"

#include <string>
#include <string_view>
#include <vector>

namespace UpnpFilter {
// Replaces the list. An empty text gives an empty list; otherwise the text is split as an
// escaped comma list and each entry cut at its first "@" ("res@size": element "res",
// attribute "size"; "@id": no element). "*" stays an entry with the element "*".
HRESULT Parse(std::wstring_view text, std::vector<UpnpFilterEntry>& list);
// Each entry as element, then "@" and the attribute when there is one, joined.
std::wstring Format(const std::vector<UpnpFilterEntry>& list);
}
