/*
 * Decides by property name and URL scheme whether a peer's element may be stored; names other than
 * the two listed pass whatever their value.
 */
#include "upnp/services/PeerElementCheck.h"

#include "common/UrlScheme.h"

#include <algorithm>

bool PeerElementCheck::IsAllowed(const MediaElement* element)
{
    if (!element)
        return true;
    const std::wstring_view name = element->name.GetText();
    if (name != L"res" && name != L"upnp:albumArtURI")
        return true;
    return HasHttpScheme(element->value.GetText());
}

// Stops at the first refused element; an empty list is allowed.
bool PeerElementCheck::AreAllowed(const std::vector<std::unique_ptr<MediaElement>>& elements)
{
    return std::all_of(elements.begin(), elements.end(),
                       [](const std::unique_ptr<MediaElement>& element) { return IsAllowed(element.get()); });
}
