/*
 * Gathers the headers of the library objects behind one include and declares three lists itself:
 * pending imports, scan folders and drives. Each list is read by taking Count and then asking for
 * one position at a time, as none offers an enumerator. The two enumerations name the numbers that
 * ILumaro::GetAutoPlaylist and ILumaroDrives::GetType pass as plain LONG.
 */
#pragma once
// The library objects scripts get from the application (type library LumaroUIExt):
// search results and their items, containers, playlists, quick-access lists, imports,
// bookmarks, scan folders, drives, photo uploads and web-service parsing. Each issue
// that builds one of these objects adds its members here.
#include "idl/FlickrUploadList.h"
#include "idl/LumaroPlaylist.h"
#include "idl/LumaroPropertyBag.h"
#include "idl/QuickAccess.h"
#include "idl/SearchResultCollections.h"
#include "idl/SearchResultItem.h"
#include "idl/SearchResultXml.h"
#include "idl/UsageObjects.h"
#include "idl/WebServiceParsingInfo.h"
#include "platform/com/DispatchTable.h"

struct ILumaroImportList : IDispatch {
    static constexpr GUID Iid = MakeGuid("2FA1A266-A9F3-40B6-8654-E81F3AAC10CC");

    virtual HRESULT get_Count(LONG* pc) = 0;
    virtual HRESULT GetItemTitle(LONG iitem, BSTR* pbstr) = 0;
    // A position is the only handle to an entry. After RemoveItem or Update it may name a
    // different one, so read Count and the titles again.
    virtual HRESULT RemoveItem(LONG iitem) = 0;
    virtual HRESULT Update() = 0;
};
struct ILumaroScanFolderList : IDispatch {
    static constexpr GUID Iid = MakeGuid("2B85797A-3F37-4715-9DD7-627EF0979C61");

    virtual HRESULT get_Count(LONG* pc) = 0;
    virtual HRESULT GetItemTitle(LONG iitem, BSTR* pbstr) = 0;
    virtual HRESULT GetItemPropBag(LONG iitem, ILumaroPropertyBag** ppbag) = 0;
    virtual HRESULT RemoveItem(LONG iitem) = 0;
    virtual HRESULT Update() = 0;
};
struct ILumaroDrives : IDispatch {
    static constexpr GUID Iid = MakeGuid("E5970762-026A-422F-9756-B727C52026B1");

    virtual HRESULT get_Count(LONG* pc) = 0;
    virtual HRESULT GetDrivePath(LONG iitem, BSTR* pbstr) = 0;
    virtual HRESULT GetType(LONG iitem, LONG* pdtype) = 0;
    virtual HRESULT Eject(LONG iitem) = 0;
    virtual HRESULT Close(LONG iitem) = 0;
    virtual HRESULT GetMediaInfo(LONG iitem, ISearchResultItem** ppinfo) = 0;
};

// The kinds of automatic playlist (ILumaro::GetAutoPlaylist).
enum AutoPlaylistType : LONG {
    // Lies outside the real kinds, 0 to 7. Those come in pairs, music even and video odd: 5 is the
    // video half of the third pair, favorites.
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
    // These are not the numbers of the Win32 GetDriveType: 3 is a DVD here but a fixed disk there,
    // so a value must be translated, never passed through.
    dtypeUnknown = 0,
    dtypeCD = 1,
    dtypeVCD = 2,
    dtypeDVD = 3,
    dtypeDisk = 4,
};

inline constexpr DispatchEntry LumaroImportListDispatch[] = {
    DispatchPropertyGet<&ILumaroImportList::get_Count>(L"Count", 0x64),
    DispatchMethod<&ILumaroImportList::GetItemTitle>(L"GetItemTitle", 0x65),
    DispatchMethod<&ILumaroImportList::RemoveItem>(L"RemoveItem", 0x66),
    DispatchMethod<&ILumaroImportList::Update>(L"Update", 0x67),
};

// GetItemPropBag takes 0x66, which is RemoveItem in the import list, and moves RemoveItem to 0x67.
// A number cached from one list would therefore call the wrong method on the other.
inline constexpr DispatchEntry LumaroScanFolderListDispatch[] = {
    DispatchPropertyGet<&ILumaroScanFolderList::get_Count>(L"Count", 0x64),
    DispatchMethod<&ILumaroScanFolderList::GetItemTitle>(L"GetItemTitle", 0x65),
    DispatchMethod<&ILumaroScanFolderList::GetItemPropBag>(L"GetItemPropBag", 0x66),
    DispatchMethod<&ILumaroScanFolderList::RemoveItem>(L"RemoveItem", 0x67),
    DispatchMethod<&ILumaroScanFolderList::Update>(L"Update", 0x68),
};

// Numbers start at 0x64 (100) as in the other two lists and end at 0x69 (105).
inline constexpr DispatchEntry LumaroDrivesDispatch[] = {
    DispatchPropertyGet<&ILumaroDrives::get_Count>(L"Count", 0x64),
    DispatchMethod<&ILumaroDrives::GetDrivePath>(L"GetDrivePath", 0x65),
    DispatchMethod<&ILumaroDrives::GetType>(L"GetType", 0x66),
    DispatchMethod<&ILumaroDrives::Eject>(L"Eject", 0x67),
    DispatchMethod<&ILumaroDrives::Close>(L"Close", 0x68),
    DispatchMethod<&ILumaroDrives::GetMediaInfo>(L"GetMediaInfo", 0x69),
};
