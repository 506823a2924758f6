#pragma once
// Deciding the art of a media-info record: the type and size of its resource, and
// the cover or album picture from the art folder, the library, a probe or online
// lookups.
#include <cstdint>
#include <string_view>

#include "platform/com/HResult.h"

class MediaObject;
class MediaStore;
struct MediaInfo;
struct ResourceInfo;

namespace AlbumArt {

// Runs once per record (the resource's resolved flag). Types the resource from its
// extension; a type that no table holds, or a playlist that is no movie set, ends
// there. Unless noStat is set the file's attributes are read (a failure ends the
// work) and, unless the record is a movie set, its size is stored. Then, by kind:
// audio and video take the host's lookup (DVD folders), the probe's read-outs, an
// album container of the calling thread's library (audio), online covers where
// allowed and, for video with videoPicture, a frame saved beside the file as
// "<base>.jpg"; a picture gets its size and depth from its header.
void Resolve(MediaInfo* info, int noStat, int albumFill, int onlineLookups, int videoPicture,
             std::wstring_view artFolder);

// Makes the art resource the picture of an object: with asRes as a generated "res"
// (replacing the generated ones, never the object's own file), else as its
// "upnp:albumArtURI" (replacing the unlocked ones). An empty art path only removes.
// With a store the stored object of objectId is changed, in one transaction that
// joins an open one, trusted and leaving locked values alone; else the object in
// memory.
HRESULT SetAlbumArtUri(MediaStore* store, MediaObject* object, std::int64_t objectId, const ResourceInfo& art,
                       bool asRes);

} // namespace AlbumArt
