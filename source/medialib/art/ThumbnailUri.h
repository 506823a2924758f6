#pragma once
// The picture that stands for a library object: its album art URI, else its best
// picture resource, else the art folder's picture for its class (album, artist,
// genre, photo album, video, actor, director).
#include <string>
#include <string_view>

#include "platform/com/HResult.h"

class IBrowseObjectAccess;
class IResultListAccess;

namespace ThumbnailUri {

// Image items take their widest picture of at most 400 pixels, else their first
// resource. The answer is empty when nothing stands for the object; a failure to
// read the object's class is the result.
HRESULT ForObject(std::wstring_view artFolder, IBrowseObjectAccess& object, std::wstring* uri);
// The same for item index of a result list or of a playlist: class, album art,
// title, album and artist come from the list's values, the resources from the
// item's object. A list gives one artist per item.
HRESULT ForListItem(std::wstring_view artFolder, IResultListAccess& list, size_t index, std::wstring* uri);
HRESULT ForPlaylistItem(std::wstring_view artFolder, IResultListAccess& playlist, size_t index, std::wstring* uri);

} // namespace ThumbnailUri
