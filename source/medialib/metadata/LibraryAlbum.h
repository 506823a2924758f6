#pragma once
// An audio record's album as the library already knows it: a music album container
// of the calling thread's store.
struct MediaInfo;

// Looks in the calling thread's store (index 0, only when the thread has it open) for
// a music album container titled as the record's album and, when the record has
// artists, by its first artist. The first match lends genre, date and product code
// where the record has none and its "upnp:albumArtURI" as the art path when the
// record has no art. True when a container matched.
bool TakeLibraryAlbum(MediaInfo* info);
