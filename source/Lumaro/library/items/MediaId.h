#pragma once
// The media id: the text under which bookmarks, quick-access numbers, media-data records
// and the usage lists name a piece of media wherever it lives.
//   - a CD or DVD container ("object.container.cd", "object.container.dvd"): its
//     "upnp:toc" value (empty when it has none);
//   - a CD track, DVD chapter, video CD, disk or unknown drive: no media id; the output
//     stays as it was and the answer is S_OK;
//   - anything else with an id: the device id, ":" and the reference id (the id when the
//     reference id is empty); the bare id when there is no device id. E_FAIL without an id.
// The device id is the unique device name of the origin's server, which never carries
// "uuid:", so a reader splits a media id at its first ":".
#include "idl/SearchResultItem.h"
#include "idl/UpnpServiceClient.h"
#include "medialib/didl/MediaObject.h"

#include <string>
#include <string_view>

// The item is asked through its IItemSource face. E_INVALIDARG for a null item,
// E_POINTER for a null out string.
HRESULT GetMediaIdForItem(ISearchResultItem* item, std::wstring* mediaId);
// The same for an object from origin's server (origin may be null).
HRESULT GetMediaIdForObject(const MediaObject& object, IUpnpServiceClient* origin, std::wstring* mediaId);
// The unique device name of origin's server; empty without origin, server or name.
std::wstring GetOriginDeviceId(IUpnpServiceClient* origin);
// A media id's device id and object id, split at the first ":"; false when it has none.
bool SplitMediaId(std::wstring_view mediaId, std::wstring* deviceId, std::wstring* objectId);
