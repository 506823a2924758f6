#pragma once
// The picture of a new category container. Finding, typing and saving pictures belong
// to the metadata code, which defines this; the store calls it while it makes the
// container.
#include "platform/com/HResult.h"

#include <cstdint>
#include <string_view>

class MediaObject;
class MediaStore;

// Gives the container the category's picture from the store's art folder: a music
// album its "upnp:albumArtURI", other kinds a generated "res". A music album without
// one takes over the item's own album art, saved as JPEG into the art folder, and the
// item's "upnp:albumArtURI" moves to the saved file. The picture gets a thumbnail in
// the thread's image cache. A picture that cannot be read or saved leaves the
// container without one; only store failures and E_OUTOFMEMORY are returned.
HRESULT AddCategoryPicture(MediaStore& store, int kind, std::int64_t itemId, std::wstring_view title,
                           MediaObject& container);
