/*
 * Declares one dispatch interface and the table that publishes its 82 members to late-bound
 * callers; each table entry ties a script name and a DISPID to the virtual method that runs.
 * Library items link many of the calls: the lookups by search, id, path and QAN lead to an
 * ISearchResultItem, and the thumbnail, bookmark, media data and playlist calls take one back.
 * Long work is split into a call that starts it, calls that poll it and one that stops it, as with
 * the drive scan. A result leaves through the last parameter, while the HRESULT carries success or
 * failure.
 */
#pragma once
// The application as page scripts see it (type library LumaroUIExt, named item
// "lumaro"): paths, version and log, import control, texts for XPath and UPnP, CD tables
// of contents, the listening statistics, and the getters of the library objects.
// Enumerated parameters (MonitorMode, MediaScanPathType, AutoPlaylistType) travel as LONG.
#include "idl/LumaroDatabase.h"
#include "idl/LumaroLibraryObjects.h"
#include "idl/LumaroPropertyBag.h"
#include "platform/com/Date.h"

// The order of the virtual functions fixes their vtable slots. A method inserted in the middle
// shifts those after it and breaks clients that were built against the interface, so new ones
// belong at the end. By COM convention, a BSTR written to an out parameter is the caller's to free
// with SysFreeString, and an interface pointer arrives with a reference the caller must release.
struct ILumaro : IDispatch {
    // Identifies this exact set of slots and signatures to QueryInterface. Under COM rules a
    // published interface does not change, so a different layout needs a new identifier.
    static constexpr GUID Iid = MakeGuid("C79742F3-8DEC-4A9B-B178-A58911C08472");

    // VARIANT_TRUE is -1, not 1. An implementation that stores a C++ true here writes 1, and a
    // caller comparing it with VARIANT_TRUE gets a mismatch. The same holds for the other
    // VARIANT_BOOL results.
    virtual HRESULT IsReady(VARIANT_BOOL* pf) = 0;
    virtual HRESULT RescanNetwork() = 0;
    virtual HRESULT GetApplicationPath(BSTR* pbstr) = 0;
    virtual HRESULT GetUserDataPath(BSTR* pbstr) = 0;
    virtual HRESULT get_Version(BSTR* pbstr) = 0;
    virtual HRESULT GetLog(BSTR* pbstr) = 0;
    virtual HRESULT NotifySuffixChange() = 0;
    // Published as the read-only property "database", without the get_ prefix. Edits to stored
    // objects go through the interface returned here.
    virtual HRESULT get_database(ILumaroDatabase** ppDatabase) = 0;
    virtual HRESULT EscapeUPnPString(BSTR bstr, BSTR* pbstr) = 0;
    // An XPath 1.0 string literal has no escape character, so a text that holds both ' and "
    // cannot be written as one literal and has to be joined with concat(). That is why a script
    // cannot just put quotes around a title.
    virtual HRESULT QuoteXPathString(BSTR bstr, BSTR* pbstr) = 0;
    virtual HRESULT GetTrackCountFromTOC(BSTR bstrTOC, LONG* pcTrack) = 0;
    virtual HRESULT GetTotalTimeFromTOC(BSTR bstrTOC, LONG* psec) = 0;
    virtual HRESULT GetThumbnailUri(ISearchResultItem* pResult, BSTR* pbstrUri) = 0;
    virtual HRESULT ClearMediaLibrary() = 0;
    virtual HRESULT CheckMessage(VARIANT_BOOL* pf) = 0;
    virtual HRESULT GetMonitorMode(LONG* pmode) = 0;
    // The parameter is a plain LONG, so the compiler accepts numbers outside the enumeration; a
    // range check can only happen at run time.
    virtual HRESULT SetMonitorMode(LONG mode) = 0;
    virtual HRESULT IsMediaImportPaused(VARIANT_BOOL* pf) = 0;
    // One method serves both directions, and there is no separate resume call: VARIANT_TRUE pauses
    // the import and VARIANT_FALSE lets it go on. IsMediaImportPaused reads the state back.
    virtual HRESULT PauseMediaImport(VARIANT_BOOL f) = 0;
    virtual HRESULT StopMediaImport() = 0;
    virtual HRESULT GetImportingFilename(BSTR* pbstr) = 0;
    virtual HRESULT GetImportedFilename(BSTR* pbstr) = 0;
    virtual HRESULT RemoveScanFolders() = 0;
    virtual HRESULT CanEnableDisableUPnP(VARIANT_BOOL* pf) = 0;
    // The callback comes as a VARIANT and not as an IDispatch pointer, so it can hold any type,
    // including empty; its type must be tested before it is called. With fAsync set, the result
    // object can reach the script before its rows do, and the callback is how the script learns
    // that loading is complete.
    virtual HRESULT Search(BSTR bstrSearch, BSTR bstrFilter, BSTR bstrSort, VARIANT_BOOL fAllowDuplicates,
                           VARIANT_BOOL fDisambiguateWithRes, VARIANT_BOOL fAsync, VARIANT vardispOnLoadComplete,
                           ISearchResult** ppResult) = 0;
    virtual HRESULT SearchLocalItem(BSTR bstrSearch, ISearchResultItem** ppItem) = 0;
    virtual HRESULT BrowseItem(BSTR bstrDeviceId, BSTR bstrId, BSTR bstrFilter, ISearchResultItem** ppResult) = 0;
    // Has the fAsync switch of Search but no callback parameter, so nothing in this call tells a
    // script when an asynchronous load ends.
    virtual HRESULT GetContainer(BSTR bstrDeviceId, BSTR bstrId, BSTR bstrFilter, BSTR bstrSort, VARIANT_BOOL fAsync,
                                 ISearchResultContainer** ppContainer) = 0;
    virtual HRESULT GetMediaFromQAN(BSTR bstrQAN, ISearchResultItem** ppResult) = 0;
    virtual HRESULT GetQAN(ISearchResultItem* pResult, ISearchResultItemQAN** ppQAN) = 0;
    // The parsing info describes how the response becomes list items. A script gets an empty one
    // from CreateWebServiceParserInfo, fills it in and passes it here; GetWebServiceResultXML
    // needs none because it hands out the XML.
    virtual HRESULT GetWebServiceResult(BSTR bstrUrl, VARIANT_BOOL fCachable, ILumaroWebServiceResultParsingInfo* pinfo,
                                        VARIANT_BOOL fAsync, ISearchResult** ppList) = 0;
    virtual HRESULT GetWebServiceResultXML(BSTR bstrUrl, VARIANT_BOOL fCachable, VARIANT_BOOL fAsync,
                                           ISearchResultXML** ppResult) = 0;
    virtual HRESULT CreateWebServiceParserInfo(ILumaroWebServiceResultParsingInfo** ppinfo) = 0;
    virtual HRESULT SetCachedFeedTTL(BSTR bstrUrl, LONG lTTL) = 0;
    // On Flickr, the friend and family flags widen access to a photo that is not public, so they
    // matter only when fPublic is false.
    virtual HRESULT UploadPictureToFlickr(BSTR bstrPath, float size, BSTR bstrTitle, BSTR bstrDesc, BSTR bstrTags,
                                          VARIANT_BOOL fPublic, VARIANT_BOOL fFriend, VARIANT_BOOL fFamily,
                                          VARIANT_BOOL fResize, LONG width, LONG height) = 0;
    virtual HRESULT GetFlickrUploadList(ILumaroFlickrUploadList** ppList) = 0;
    virtual HRESULT SetFlickrAuthToken(BSTR bstrAuthToken) = 0;
    virtual HRESULT IsLoggedinFlickr(VARIANT_BOOL* pf) = 0;
    // First step of the Flickr login: the frob returned here goes into GetFlickrLoginUrl with the
    // wanted permission, the user approves at that address, and the token that results is stored
    // through SetFlickrAuthToken.
    virtual HRESULT GetFlickrFrob(BSTR* pbstrFrob) = 0;
    // The bag carries the query parameters as named values. GetWebServiceUrl takes the same kind
    // of bag but starts from a root address instead of a Flickr method name. Both return only
    // text, which can serve as the URL of GetWebServiceResult.
    virtual HRESULT GetFlickrUrl(BSTR bstrMethod, ILumaroPropertyBag* pbagparam, VARIANT_BOOL fUserAuth,
                                 BSTR* pbstrUrl) = 0;
    virtual HRESULT GetFlickrLoginUrl(BSTR bstrPerm, BSTR bstrFrob, BSTR* pbstrUrl) = 0;
    virtual HRESULT GetWebServiceUrl(BSTR bstrRoot, ILumaroPropertyBag* pbagparam, BSTR* pbstrUrl) = 0;
    virtual HRESULT GetBookmarks(ISearchResultItem* pinfo, VARIANT_BOOL fNoCancel, ILumaroBookmarks** ppbookmarks) = 0;
    // Only this call names a drive. StopScanDrive, IsScanningDrive and the two folder getters take
    // none, so they speak for the scan as a whole and cannot tell two drives apart.
    virtual HRESULT ScanDrive(BSTR bstrDrive) = 0;
    virtual HRESULT StopScanDrive() = 0;
    virtual HRESULT IsScanningDrive(VARIANT_BOOL* pfScanning) = 0;
    virtual HRESULT GetScanFolderScanning(BSTR* pbstrFolder) = 0;
    virtual HRESULT GetScanFolderFound(BSTR* pbstrFolder) = 0;
    virtual HRESULT IsDriveNewFixedDrive(BSTR bstrDrive, VARIANT_BOOL* pf) = 0;
    virtual HRESULT IsObjectUnderDriveList(IBrowseItem* pItem, VARIANT_BOOL* pf) = 0;
    virtual HRESULT GetFolderOfItem(ISearchResultItem* pItem, BSTR* pbstrFolder) = 0;
    virtual HRESULT ShareMediaFolder(BSTR bstrId, VARIANT_BOOL fShare) = 0;
    virtual HRESULT IsNetworkShareDisconnected(ISearchResultItem* pItem, VARIANT_BOOL* pf) = 0;
    virtual HRESULT ConnectNetworkShare(ISearchResultItem* pItem) = 0;
    virtual HRESULT GetScanFolderList(ILumaroScanFolderList** ppList) = 0;
    virtual HRESULT PostToAudioscrobbler(ISearchResultItem* pItem) = 0;
    virtual HRESULT SetAudioscrobblerLogin(BSTR bstrUsername, BSTR bstrPassword) = 0;
    virtual HRESULT IsAudioscrobblerBadPassword(VARIANT_BOOL* pf) = 0;
    // The item is given only at the start. StopRegisterUsageData has no parameter, so it ends
    // whatever registration is current, and the calls have to be made in that order.
    virtual HRESULT StartRegisterUsageData(ISearchResultItem* pItem) = 0;
    virtual HRESULT StopRegisterUsageData() = 0;
    // A DATE is a double that counts days from 30 December 1899, with the time of day as the
    // fraction: 2.25 is 1 January 1900, 06:00. The names come back together in one string, here
    // and in the three calls that follow.
    virtual HRESULT GetTopMusicGenres(LONG cCount, DATE dtCutOff, BSTR* pbstr) = 0;
    virtual HRESULT GetTopMusicArtists(LONG cCount, DATE dtCutOff, BSTR* pbstr) = 0;
    virtual HRESULT GetTopMusicAlbums(LONG cCount, DATE dtCutOff, BSTR* pbstr) = 0;
    virtual HRESULT GetTopMovieGenres(LONG cCount, DATE dtCutOff, BSTR* pbstr) = 0;
    // Nine string parameters stand side by side, and swapping two of them still compiles, so check
    // the order at every call. The path is a VARIANT, so its type must be examined before use.
    virtual HRESULT ImportFolder(VARIANT varPath, LONG type, VARIANT_BOOL fDir, BSTR bstrFolderStruct,
                                 BSTR bstrFilenameFormat, BSTR bstrGenre, BSTR bstrAlbum, BSTR bstrArtist,
                                 BSTR bstrActor, BSTR bstrDirector, BSTR bstrYear, BSTR bstMPAA) = 0;
    virtual HRESULT GetMediaFileTypePropBag(BSTR bstrFilename, ILumaroPropertyBag** ppbag) = 0;
    virtual HRESULT GetMediaFileType(BSTR bstrFilename, LONG* ptype) = 0;
    virtual HRESULT ShareUserData(VARIANT_BOOL fShare) = 0;
    virtual HRESULT IsUserDataShared(VARIANT_BOOL* pfShare) = 0;
    virtual HRESULT ShareAllMedia(VARIANT_BOOL fShare) = 0;
    virtual HRESULT IsAllMediaShared(VARIANT_BOOL* pfShare) = 0;
    virtual HRESULT IsUPnPEnabled(VARIANT_BOOL* pf) = 0;
    virtual HRESULT EnableUPnP(VARIANT_BOOL f) = 0;
    // The dispatch pointer is the script's handler for drive changes. An implementation that keeps
    // it past this call must hold its own reference.
    virtual HRESULT GetDrives(IDispatch* pdispOnChange, ILumaroDrives** ppdrives) = 0;
    virtual HRESULT GetQANList(VARIANT_BOOL fAsync, ILumaroQANList** ppqanlist) = 0;
    virtual HRESULT GetMediaData(ISearchResultItem* pResult, VARIANT_BOOL fNoCancel,
                                 ISearchResultItemData** ppMediaData) = 0;
    virtual HRESULT GetImportList(ILumaroImportList** ppList) = 0;
    virtual HRESULT GetPlayItemFromPath(BSTR bstrPath, ISearchResultItem** ppItem) = 0;
    virtual HRESULT GetObjectByPath(BSTR bstrPath, ISearchResultItem** ppobj) = 0;
    // The kind is a value of AutoPlaylistType: 2, for example, is autoplaylistLast25Music. The
    // filter is one property and one value, so a single call cannot combine two conditions.
    virtual HRESULT GetAutoPlaylist(LONG apt, BSTR bstrTitle, BSTR bstrFilterProperty, BSTR bstrFilterValue,
                                    VARIANT_BOOL fAsync, ILumaroPlaylist** ppplaylist) = 0;
    virtual HRESULT CreatePlaylist(BSTR bstrName, ILumaroPlaylist** ppplaylist) = 0;
    virtual HRESULT GetPlaylist(ISearchResultItem* pinfo, VARIANT_BOOL fAsync, ILumaroPlaylist** ppplaylist) = 0;
};

// The numbers run from 1 to 82 in the order of the declarations. Each entry takes its method as a
// template argument, so removing or renaming a method breaks the build here, but nothing checks
// the string or the number: a duplicate DISPID would compile. Clients may keep the numbers, so a
// new method takes 83 and no number is reused. Being inline, the table is one object shared by all
// sources that include the header.
inline constexpr DispatchEntry LumaroDispatch[] = {
    DispatchMethod<&ILumaro::IsReady>(L"IsReady", 1),
    DispatchMethod<&ILumaro::RescanNetwork>(L"RescanNetwork", 2),
    DispatchMethod<&ILumaro::GetApplicationPath>(L"GetApplicationPath", 3),
    DispatchMethod<&ILumaro::GetUserDataPath>(L"GetUserDataPath", 4),
    DispatchPropertyGet<&ILumaro::get_Version>(L"Version", 5),
    DispatchMethod<&ILumaro::GetLog>(L"GetLog", 6),
    DispatchMethod<&ILumaro::NotifySuffixChange>(L"NotifySuffixChange", 7),
    DispatchPropertyGet<&ILumaro::get_database>(L"database", 8),
    DispatchMethod<&ILumaro::EscapeUPnPString>(L"EscapeUPnPString", 9),
    DispatchMethod<&ILumaro::QuoteXPathString>(L"QuoteXPathString", 10),
    DispatchMethod<&ILumaro::GetTrackCountFromTOC>(L"GetTrackCountFromTOC", 11),
    DispatchMethod<&ILumaro::GetTotalTimeFromTOC>(L"GetTotalTimeFromTOC", 12),
    DispatchMethod<&ILumaro::GetThumbnailUri>(L"GetThumbnailUri", 13),
    DispatchMethod<&ILumaro::ClearMediaLibrary>(L"ClearMediaLibrary", 14),
    DispatchMethod<&ILumaro::CheckMessage>(L"CheckMessage", 15),
    DispatchMethod<&ILumaro::GetMonitorMode>(L"GetMonitorMode", 16),
    DispatchMethod<&ILumaro::SetMonitorMode>(L"SetMonitorMode", 17),
    DispatchMethod<&ILumaro::IsMediaImportPaused>(L"IsMediaImportPaused", 18),
    DispatchMethod<&ILumaro::PauseMediaImport>(L"PauseMediaImport", 19),
    DispatchMethod<&ILumaro::StopMediaImport>(L"StopMediaImport", 20),
    DispatchMethod<&ILumaro::GetImportingFilename>(L"GetImportingFilename", 21),
    DispatchMethod<&ILumaro::GetImportedFilename>(L"GetImportedFilename", 22),
    DispatchMethod<&ILumaro::RemoveScanFolders>(L"RemoveScanFolders", 23),
    DispatchMethod<&ILumaro::CanEnableDisableUPnP>(L"CanEnableDisableUPnP", 24),
    DispatchMethod<&ILumaro::Search>(L"Search", 25),
    DispatchMethod<&ILumaro::SearchLocalItem>(L"SearchLocalItem", 26),
    DispatchMethod<&ILumaro::BrowseItem>(L"BrowseItem", 27),
    DispatchMethod<&ILumaro::GetContainer>(L"GetContainer", 28),
    DispatchMethod<&ILumaro::GetMediaFromQAN>(L"GetMediaFromQAN", 29),
    DispatchMethod<&ILumaro::GetQAN>(L"GetQAN", 30),
    DispatchMethod<&ILumaro::GetWebServiceResult>(L"GetWebServiceResult", 31),
    DispatchMethod<&ILumaro::GetWebServiceResultXML>(L"GetWebServiceResultXML", 32),
    DispatchMethod<&ILumaro::CreateWebServiceParserInfo>(L"CreateWebServiceParserInfo", 33),
    DispatchMethod<&ILumaro::SetCachedFeedTTL>(L"SetCachedFeedTTL", 34),
    DispatchMethod<&ILumaro::UploadPictureToFlickr>(L"UploadPictureToFlickr", 35),
    DispatchMethod<&ILumaro::GetFlickrUploadList>(L"GetFlickrUploadList", 36),
    DispatchMethod<&ILumaro::SetFlickrAuthToken>(L"SetFlickrAuthToken", 37),
    DispatchMethod<&ILumaro::IsLoggedinFlickr>(L"IsLoggedinFlickr", 38),
    DispatchMethod<&ILumaro::GetFlickrFrob>(L"GetFlickrFrob", 39),
    DispatchMethod<&ILumaro::GetFlickrUrl>(L"GetFlickrUrl", 40),
    DispatchMethod<&ILumaro::GetFlickrLoginUrl>(L"GetFlickrLoginUrl", 41),
    DispatchMethod<&ILumaro::GetWebServiceUrl>(L"GetWebServiceUrl", 42),
    DispatchMethod<&ILumaro::GetBookmarks>(L"GetBookmarks", 43),
    DispatchMethod<&ILumaro::ScanDrive>(L"ScanDrive", 44),
    DispatchMethod<&ILumaro::StopScanDrive>(L"StopScanDrive", 45),
    DispatchMethod<&ILumaro::IsScanningDrive>(L"IsScanningDrive", 46),
    DispatchMethod<&ILumaro::GetScanFolderScanning>(L"GetScanFolderScanning", 47),
    DispatchMethod<&ILumaro::GetScanFolderFound>(L"GetScanFolderFound", 48),
    DispatchMethod<&ILumaro::IsDriveNewFixedDrive>(L"IsDriveNewFixedDrive", 49),
    DispatchMethod<&ILumaro::IsObjectUnderDriveList>(L"IsObjectUnderDriveList", 50),
    DispatchMethod<&ILumaro::GetFolderOfItem>(L"GetFolderOfItem", 51),
    DispatchMethod<&ILumaro::ShareMediaFolder>(L"ShareMediaFolder", 52),
    DispatchMethod<&ILumaro::IsNetworkShareDisconnected>(L"IsNetworkShareDisconnected", 53),
    DispatchMethod<&ILumaro::ConnectNetworkShare>(L"ConnectNetworkShare", 54),
    DispatchMethod<&ILumaro::GetScanFolderList>(L"GetScanFolderList", 55),
    DispatchMethod<&ILumaro::PostToAudioscrobbler>(L"PostToAudioscrobbler", 56),
    DispatchMethod<&ILumaro::SetAudioscrobblerLogin>(L"SetAudioscrobblerLogin", 57),
    DispatchMethod<&ILumaro::IsAudioscrobblerBadPassword>(L"IsAudioscrobblerBadPassword", 58),
    DispatchMethod<&ILumaro::StartRegisterUsageData>(L"StartRegisterUsageData", 59),
    DispatchMethod<&ILumaro::StopRegisterUsageData>(L"StopRegisterUsageData", 60),
    DispatchMethod<&ILumaro::GetTopMusicGenres>(L"GetTopMusicGenres", 61),
    DispatchMethod<&ILumaro::GetTopMusicArtists>(L"GetTopMusicArtists", 62),
    DispatchMethod<&ILumaro::GetTopMusicAlbums>(L"GetTopMusicAlbums", 63),
    DispatchMethod<&ILumaro::GetTopMovieGenres>(L"GetTopMovieGenres", 64),
    DispatchMethod<&ILumaro::ImportFolder>(L"ImportFolder", 65),
    DispatchMethod<&ILumaro::GetMediaFileTypePropBag>(L"GetMediaFileTypePropBag", 66),
    DispatchMethod<&ILumaro::GetMediaFileType>(L"GetMediaFileType", 67),
    DispatchMethod<&ILumaro::ShareUserData>(L"ShareUserData", 68),
    DispatchMethod<&ILumaro::IsUserDataShared>(L"IsUserDataShared", 69),
    DispatchMethod<&ILumaro::ShareAllMedia>(L"ShareAllMedia", 70),
    DispatchMethod<&ILumaro::IsAllMediaShared>(L"IsAllMediaShared", 71),
    DispatchMethod<&ILumaro::IsUPnPEnabled>(L"IsUPnPEnabled", 72),
    DispatchMethod<&ILumaro::EnableUPnP>(L"EnableUPnP", 73),
    DispatchMethod<&ILumaro::GetDrives>(L"GetDrives", 74),
    DispatchMethod<&ILumaro::GetQANList>(L"GetQANList", 75),
    DispatchMethod<&ILumaro::GetMediaData>(L"GetMediaData", 76),
    DispatchMethod<&ILumaro::GetImportList>(L"GetImportList", 77),
    DispatchMethod<&ILumaro::GetPlayItemFromPath>(L"GetPlayItemFromPath", 78),
    DispatchMethod<&ILumaro::GetObjectByPath>(L"GetObjectByPath", 79),
    DispatchMethod<&ILumaro::GetAutoPlaylist>(L"GetAutoPlaylist", 80),
    DispatchMethod<&ILumaro::CreatePlaylist>(L"CreatePlaylist", 81),
    DispatchMethod<&ILumaro::GetPlaylist>(L"GetPlaylist", 82),
};
