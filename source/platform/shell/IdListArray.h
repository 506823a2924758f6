#pragma once
// The item list the desktop's AutoPlay hands over ("Autoplay Enumerated IDList Array"):
// a count, the offsets of a parent folder's ID list and of each item's ID list relative
// to it, then the lists. An ID list is a run of item IDs, each a 16-bit size (counting
// itself) followed by one path segment in UTF-8, ended by a size of 0; the parent's
// list starts at the root folder. An item's parsing name is its full path.
#include "platform/com/HResult.h"

#include <cstddef>
#include <string>
#include <vector>

// The array for the parent folder (an absolute path) and the items' paths below it.
std::vector<BYTE> BuildIdListArray(const std::wstring& parent, const std::vector<std::wstring>& items);

// The items' parsing names, in order. False for data that is no such array: a count,
// offset or item size reaching past the data, or an ID list without its end.
bool ReadIdListArray(const BYTE* data, std::size_t size, std::vector<std::wstring>* paths);
