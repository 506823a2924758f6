#pragma once
// A cover picture that the user drops on a library object.
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/HResult.h"
#include "platform/com/Stream.h"

class ImageCache;
class MediaObject;
class MediaStore;

namespace CoverArt {

// Stores the picture as the object's cover: with kind -1 beside the object's first
// resource ("<base>.jpg", or the "folder.jpg" of a DVD folder, taking an existing
// spelling of either name), else in the art folder under the name and first
// qualifier. The picture is saved as a JPEG that replaces the old one only once
// complete, with its thumbnail; without a picture the target and its thumbnail are
// deleted. The object then gets the picture (asRes: as a generated "res", else as
// its album art) in the store, in one transaction, and in memory; the store's folder
// art follows. A picture that cannot be decoded or saved changes nothing (E_FAIL).
HRESULT SetDroppedCover(MediaObject& object, std::wstring_view name, const std::vector<std::wstring>* qualifiers,
                        int kind, bool asRes, IStream* picture, std::wstring_view artFolder, MediaStore* store,
                        ImageCache* imageCache);

} // namespace CoverArt
