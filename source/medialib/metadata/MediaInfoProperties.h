#pragma once
// The text fields of a media-info record that become properties of the same name,
// in the order the properties are written, and the element building they share.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "medialib/metadata/MediaInfo.h"

struct InfoTextProperty {
    std::wstring_view name;
    std::wstring MediaInfo::*field;
};

// The fields that a metadata refresh may replace.
inline constexpr std::array<InfoTextProperty, 10> kInfoTextProperties = {{
    {L"dc:title", &MediaInfo::title},
    {L"upnp:genre", &MediaInfo::genre},
    {L"upnp:album", &MediaInfo::album},
    {L"upnp:originalTrackNumber", &MediaInfo::originalTrackNumber},
    {L"dc:date", &MediaInfo::date},
    {L"dc:publisher", &MediaInfo::publisher},
    {L"upnp:lmruserRating", &MediaInfo::userRating},
    {L"upnp:author", &MediaInfo::author},
    {L"dc:description", &MediaInfo::description},
    {L"upnp:rating", &MediaInfo::rating},
}};

// The people lists with their property names.
struct InfoPeopleProperty {
    std::wstring_view name;
    std::vector<std::wstring> MediaInfo::*field;
};

inline constexpr std::array<InfoPeopleProperty, 3> kInfoPeopleProperties = {{
    {L"upnp:artist", &MediaInfo::artists},
    {L"upnp:director", &MediaInfo::directors},
    {L"upnp:actor", &MediaInfo::actors},
}};

inline constexpr std::wstring_view kMetadataFilledName = L"upnp:lmrmetafilled";
inline constexpr std::wstring_view kDiscNumberName = L"upnp:lmrcdnum";
inline constexpr std::wstring_view kUpcName = L"upnp:lmrupc";
inline constexpr std::wstring_view kAlbumArtName = L"upnp:albumArtURI";

// A new unflagged element; throws std::bad_alloc.
std::unique_ptr<MediaElement> MakeInfoElement(std::wstring_view name, std::wstring_view text);
