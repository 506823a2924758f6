#pragma once
// Fills the automatic playlists of GetAutoPlaylist. Each list gets its own object with
// the title. BuildFromUsage (types 0 to 3) reads the media-data records of the own
// store, most or last played first, and fetches their media (at most 25 music or 10
// video items); BuildFromSearch (types 4 to 7) searches every server for rated or newly
// added music or video, with an optional (property = value) term. noWait returns the
// start's result, else the wait's. E_UNEXPECTED for a type the builder does not make.
#include "Lumaro/library/usage/AutoPlaylistItem.h"
#include "Lumaro/library/usage/ReadOnlyPlaylistItem.h"

#include <string_view>

namespace AutoPlaylistBuilder {
HRESULT BuildFromUsage(ReadOnlyPlaylistItem& list, bool noWait, LONG type, std::wstring_view title);
HRESULT BuildFromSearch(AutoPlaylistItem& list, bool noWait, LONG type, std::wstring_view title,
                        std::wstring_view filterProperty, const wchar_t* filterValue);
}
