#pragma once
// The list source of the playlists whose rows a page can move (user playlists and the
// search-based automatic playlists): IListDataSource's table continues with the two
// move notifications, which tell every advised sink ItemMovedUp or ItemMovedDown with
// the row index. Only an object known to be such a playlist is called through it.
#include "idl/ListDataSource.h"

struct IPlaylistDataSource : IListDataSource {
    static constexpr GUID Iid = IListDataSource::Iid;
    using Base = IListDataSource;

    virtual HRESULT NotifyMovedUp(LONG index) = 0;
    virtual HRESULT NotifyMovedDown(LONG index) = 0;
};
