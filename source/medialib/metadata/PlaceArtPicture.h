#pragma once
// Copying a picture into the art folder of a category, or beside a folder, as a JPEG.
#include <cstdint>
#include <string>
#include <vector>

#include "medialib/metadata/ResourceInfo.h"

class MediaStore;

// What PlaceArtPicture made: the saved picture as a resource (path, resolved flag,
// MIME type, width, height, size and the open source stream) and whether the thread's
// image cache got its thumbnail.
struct PlacedPicture {
    ResourceInfo resource;
    bool thumbnailMade = false;
};

// Opens the picture (an image-cache entry first, else the file), decodes it for its
// size and saves it as a JPEG, keeping a file already there. With kind -1 the target
// is "folder.jpg" in the folder that the object's own "res" names; with a kind it is
// the picture of the name (else of the object's "dc:title") in the kind's art folder,
// qualified by the first artist; a music album is then copied for every further
// artist. False, with the record's path left empty, when the picture cannot be read
// or decoded, no target can be named, or the JPEG cannot be written.
bool PlaceArtPicture(MediaStore& store, std::wstring_view picturePath, int kind, std::int64_t objectId,
                     const std::wstring* name, const std::vector<std::wstring>* artists, PlacedPicture& record);
