#pragma once
// The children of the library's grouping containers (an artist below "Artist", a decade
// below "Year", "Playlists") are not stored below them: a browse of such a container
// is answered by a search of the whole library. This builds that search's postfix
// criteria from what MediaStore::ResolveObjectId tells about the browsed id.
#include "idl/UpnpAvTypes.h"

#include <string>
#include <vector>

struct CategoryBrowseFacts {
    // Positions in the sorted table of the predefined containers; -1 when not one.
    int parentPosition = -1;
    int objectPosition = -1;
    // The browsed object collects the objects that lack the property ("[No Artist]").
    bool noValue = false;
    std::wstring title;
    // The same for the second id of a composite id ("album-artist"); -1 without one.
    int suffixParentPosition = -1;
    bool suffixNoValue = false;
    std::wstring suffixTitle;
};

namespace CategoryBrowse {

// True with the criteria when the browse becomes a search; false when it stays a
// plain browse (the list is then empty).
bool BuildCriteria(const CategoryBrowseFacts& facts, std::vector<SearchCriterion>* criteria);

}
