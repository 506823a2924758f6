#pragma once
// Whether a library object lies under the library's "All Media" tree: only an item of
// this machine's library whose id is a plain object id (no category suffix) can, and
// then the calling thread's store decides. Remote items, unknown ids and a thread
// without a store answer false.
#include <string_view>

struct IBrowseItem;

bool IsUnderAllMedia(bool local, std::wstring_view objectId);
bool IsUnderAllMedia(IBrowseItem* item);
