#pragma once
// The path the graph opens for an item of a video-sharing service or a playlist: a
// watch page becomes the service's video address, a grouper item its stream, an ".asx"
// playlist its last entry. Runs on the engine thread; cancel is asked between steps.
#include "common/http/HttpCallbacks.h"
#include "platform/com/HResult.h"

#include <string>

// Replaces *path when the item is one of those; leaves it alone otherwise. E_FAIL when
// a page or playlist could not be fetched, read or resolved.
HRESULT ResolveOnlineRequest(const std::wstring& mediaClass, std::wstring* path, CancelCheck* cancel);
