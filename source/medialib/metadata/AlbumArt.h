#pragma once
// Deciding the art of a media-info record: the type and size of its resource, and
// the cover or album picture from disk, the library, a probe or online lookups.
#include <string_view>

struct MediaInfo;

namespace AlbumArt {

// Runs once per record (the resource's resolved flag). Types the resource from its
// extension; a type that no table holds, or a playlist that is no movie set, ends
// there. Unless noStat is set the file's attributes are read (a failure ends the
// work) and, unless the record is a movie set, its size is stored. The art searches,
// probes and lookups that follow are not made yet.
void Resolve(MediaInfo* info, int noStat, int albumFill, int onlineLookups, int videoPicture,
             std::wstring_view artFolder);

} // namespace AlbumArt
