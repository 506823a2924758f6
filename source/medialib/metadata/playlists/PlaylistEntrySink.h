#pragma once
// Where a playlist reader hands what it finds: each entry (a title and a path or
// URL) in playlist order, and whether the playlist is a movie set.
#include <string_view>

#include "platform/com/HResult.h"

class PlaylistEntrySink {
public:
    virtual void AddEntry(std::wstring_view title, std::wstring_view path) = 0;
    virtual void SetMovieSet(DWORD movieSet) = 0;

protected:
    ~PlaylistEntrySink() = default;
};
