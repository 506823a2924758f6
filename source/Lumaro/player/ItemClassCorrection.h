#pragma once
// After a plain audio or video item started, the library learns what it really holds.
#include "idl/SearchResultItem.h"

// When the media object of an item of the program's own library has a class that differs from
// "object.item.videoItem" (hasVideo) or "object.item.audioItem" in its first 21
// characters, replaces the class and commits the item. S_FALSE when nothing changed.
HRESULT CorrectPlayedClass(ISearchResultItem* item, bool hasVideo);
