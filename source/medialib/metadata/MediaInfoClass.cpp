/*
 * Chooses the class text by the kind of the resource, where an explicit class wins except for
 * playlists.
 */
#include "medialib/metadata/MediaInfo.h"

std::wstring_view MediaInfo::ResolveClass(const MediaInfo& info)
{
    // The result may view info.upnpClass, so it must not outlive the record or a change of that
    // string.
    const auto explicitOr = [&info](std::wstring_view fallback) -> std::wstring_view {
        return info.upnpClass.empty() ? fallback : std::wstring_view(info.upnpClass);
    };
    switch (info.resource.kind) {
    case 1:
        return explicitOr(info.originalTrackNumber.empty() ? L"object.item.audioItem"
                                                           : L"object.item.audioItem.musicTrack");
    case 2:
        return explicitOr(L"object.item.videoItem");
    case 3:
        return explicitOr(L"object.item.cdimg");
    case 4:
        // Kind 4 ignores upnpClass; movieSet alone decides between the two containers.
        return info.movieSet ? L"object.container.movieSet" : L"object.container.playlistContainer";
    case 5:
        return explicitOr(L"object.item.imageItem");
    case 8:
        return explicitOr(L"object.item");
    default:
        return explicitOr(L"object.item.videoItem");
    }
}
