#pragma once
// Completing a music album or a movie from the e-commerce service's item search. The
// service's base URL, subscription id and associate tag come from OnlineServiceSettings;
// without a base URL nothing is asked. Requests keep the process's one-second spacing;
// the log names the operation and the host, never the request URL with its keys. Every
// failure (HTTP, an answer that does not load, no item above 0.8 similarity) leaves the
// record as it was.
struct MediaInfo;

namespace AmazonLookup {

// One request per artist, in list order, until an item's title matches the album;
// none without artists. From the item: the class (lookup bit 0x1), the large, medium
// or small image URL into coverArt (wantImage and bit 0x2) and the UPC (bit 0x4).
void FindMusicAlbum(MediaInfo* info, bool wantImage);

// One request with the set title, else the title, as keywords. From the item: the
// class, cover, UPC as for albums; with bit 0x1 also actors, directors, genre (first
// subject) and rating (its first word) when they are empty, and the release date.
void FindMovie(MediaInfo* info, bool wantImage);

} // namespace AmazonLookup
