#pragma once
// The path the graph opens for an item of a video-sharing service or a playlist: a
// watch page becomes the service's video address, a grouper item its stream, an ".asx"
// playlist its last entry. The services' hosts are settings of the product key
// ("YouTubeHost" and "YouTubeHost2" for the two forms of the watch pages,
// "YouTubeVideoHost" for the video endpoint, "GrouperHost"), their public names when
// unset. Runs on the engine thread; cancel stops the fetches.
#include "common/http/HttpCallbacks.h"
#include "platform/com/HResult.h"

#include <string>

// Replaces *path when the item is one of those; leaves it alone otherwise. E_FAIL (with
// *path unchanged, logged with the cause) when a page or playlist could not be
// fetched, read or resolved, or cancel stopped it.
HRESULT ResolveOnlineRequest(const std::wstring& mediaClass, std::wstring* path, CancelCheck* cancel);
