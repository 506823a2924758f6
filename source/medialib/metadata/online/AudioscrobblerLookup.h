#pragma once
// Artist pictures from the artist-picture service into the art folder's "MusicArtist".
// The service's base URL comes from OnlineServiceSettings; without one nothing is asked.
#include <string_view>

namespace AudioscrobblerLookup {

// Asks for the artist at most once in five minutes (LookupCache) and only when the art
// folder has no picture of the artist yet; the answer's "/similarartists/@picture" is
// downloaded to the artist's ".jpg" there. Failures store nothing.
void FindArtistPicture(std::wstring_view artFolder, std::wstring_view artist);

} // namespace AudioscrobblerLookup
