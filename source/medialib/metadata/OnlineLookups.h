#pragma once
// The online album, movie and artist-picture lookups and the cover download. They
// need the HTTP client's lookups, which the library does not have yet: until then
// they find and store nothing.
#include <string_view>

struct MediaInfo;

namespace AmazonLookup {

// Fills the record's class, cover URL and product code from an album lookup.
void FindMusicAlbum(MediaInfo* info, bool wantImage);
// Fills the record's class, cover URL, product code, people, genre, date and rating
// from a movie lookup.
void FindMovie(MediaInfo* info, bool wantImage);

} // namespace AmazonLookup

namespace AudioscrobblerLookup {

// Stores the artist's picture in the art folder.
void FindArtistPicture(std::wstring_view artFolder, std::wstring_view artist);

} // namespace AudioscrobblerLookup

namespace CoverArt {

// Stores the picture at url as a JPEG at target; true when it was stored.
bool Download(std::wstring_view url, std::wstring_view target);

} // namespace CoverArt
