#pragma once
// The library objects scripts get from the application (type library LumaroUIExt):
// search results and their items, containers, playlists, quick-access lists, imports,
// bookmarks, scan folders, drives, photo uploads and web-service parsing. Each issue
// that builds one of these objects adds its members here.
#include "idl/LumaroPlaylist.h"
#include "idl/QuickAccess.h"
#include "idl/SearchResultCollections.h"
#include "idl/SearchResultItem.h"
#include "idl/UsageObjects.h"
#include "platform/com/DispatchTable.h"

struct ISearchResultXML : IDispatch {
    static constexpr GUID Iid = MakeGuid("ADB7B714-01C9-422E-A32A-238699BF62B9");
};
struct ILumaroImportList : IDispatch {
    static constexpr GUID Iid = MakeGuid("2FA1A266-A9F3-40B6-8654-E81F3AAC10CC");
};
struct ILumaroScanFolderList : IDispatch {
    static constexpr GUID Iid = MakeGuid("2B85797A-3F37-4715-9DD7-627EF0979C61");
};
// Its identity comes with the drive list.
struct ILumaroDrives : IDispatch {};
struct ILumaroFlickrUploadList : IDispatch {
    static constexpr GUID Iid = MakeGuid("0AF71FB4-6B6E-454C-92FE-C8580703FF82");
};
struct ILumaroWebServiceResultParsingInfo : IDispatch {
    static constexpr GUID Iid = MakeGuid("6061084C-D93A-441B-AA26-D97EF4E6DD3D");
};

// The kinds of automatic playlist (ILumaro::GetAutoPlaylist).
enum AutoPlaylistType : LONG {
    autoplaylistNil = -1,
    autoplaylistTop25Music = 0,
    autoplaylistTop10Video = 1,
    autoplaylistLast25Music = 2,
    autoplaylistLast10Video = 3,
    autoplaylistFavoriteMusic = 4,
    autoplaylistFavoriteVideo = 5,
    autoplaylistNewMusic = 6,
    autoplaylistNewVideo = 7,
};

// What a local drive holds.
enum LocalDriveType : LONG {
    dtypeUnknown = 0,
    dtypeCD = 1,
    dtypeVCD = 2,
    dtypeDVD = 3,
    dtypeDisk = 4,
};
