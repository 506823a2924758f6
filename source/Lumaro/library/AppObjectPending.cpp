/*
 * Answers a group of AppObject calls on web services, Flickr, drive scans, media sharing, usage
 * data, genres and imports with E_NOTIMPL. Each body is that one return: it reads no argument,
 * writes no out parameter and touches no state of the object. E_NOTIMPL is a failing HRESULT, so
 * FAILED() is true for it and a caller must look at the result before it uses anything it passed a
 * pointer for. The parameters are unnamed because no body uses them; a method that gains a real
 * body needs names here, while the types must keep matching the class declaration.
 */
#include "Lumaro/library/AppObject.h"

// The methods whose objects and services come with later work.

HRESULT AppObject::GetWebServiceResult(BSTR, VARIANT_BOOL, ILumaroWebServiceResultParsingInfo*, VARIANT_BOOL,
                                       ISearchResult**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetWebServiceResultXML(BSTR, VARIANT_BOOL, VARIANT_BOOL, ISearchResultXML**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::CreateWebServiceParserInfo(ILumaroWebServiceResultParsingInfo**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::SetCachedFeedTTL(BSTR, LONG)
{
    return E_NOTIMPL;
}

HRESULT AppObject::UploadPictureToFlickr(BSTR, float, BSTR, BSTR, BSTR, VARIANT_BOOL, VARIANT_BOOL,
                                         VARIANT_BOOL, VARIANT_BOOL, LONG, LONG)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetFlickrUploadList(ILumaroFlickrUploadList**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::SetFlickrAuthToken(BSTR)
{
    return E_NOTIMPL;
}

// The flag is left as the caller set it, so the failure is not the same as an answer of
// VARIANT_FALSE; the other VARIANT_BOOL* queries here behave alike.
HRESULT AppObject::IsLoggedinFlickr(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

// No string is allocated, so there is none to free. A caller that calls SysFreeString regardless
// must have set its BSTR to null first, as the pointer comes back unchanged.
HRESULT AppObject::GetFlickrFrob(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetFlickrUrl(BSTR, ILumaroPropertyBag*, VARIANT_BOOL, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetFlickrLoginUrl(BSTR, BSTR, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetWebServiceUrl(BSTR, ILumaroPropertyBag*, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetBookmarks(ISearchResultItem*, VARIANT_BOOL, ILumaroBookmarks**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::ScanDrive(BSTR)
{
    return E_NOTIMPL;
}

HRESULT AppObject::StopScanDrive()
{
    return E_NOTIMPL;
}

HRESULT AppObject::IsScanningDrive(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetScanFolderScanning(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetScanFolderFound(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::IsDriveNewFixedDrive(BSTR, VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::IsObjectUnderDriveList(IBrowseItem*, VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetFolderOfItem(ISearchResultItem*, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::ShareMediaFolder(BSTR, VARIANT_BOOL)
{
    return E_NOTIMPL;
}

HRESULT AppObject::IsNetworkShareDisconnected(ISearchResultItem*, VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::ConnectNetworkShare(ISearchResultItem*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetScanFolderList(ILumaroScanFolderList**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::StartRegisterUsageData(ISearchResultItem*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::StopRegisterUsageData()
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetTopMusicGenres(LONG, DATE, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetTopMusicArtists(LONG, DATE, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetTopMusicAlbums(LONG, DATE, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetTopMovieGenres(LONG, DATE, BSTR*)
{
    return E_NOTIMPL;
}

// The VARIANT and the BSTRs come in by value and are neither cleared nor kept, so the caller still
// owns them and frees them after the failure.
HRESULT AppObject::ImportFolder(VARIANT, LONG, VARIANT_BOOL, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR,
                                BSTR)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetMediaFileTypePropBag(BSTR, ILumaroPropertyBag**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetMediaFileType(BSTR, LONG*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::ShareUserData(VARIANT_BOOL)
{
    return E_NOTIMPL;
}

HRESULT AppObject::IsUserDataShared(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::ShareAllMedia(VARIANT_BOOL)
{
    return E_NOTIMPL;
}

HRESULT AppObject::IsAllMediaShared(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::IsUPnPEnabled(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT AppObject::EnableUPnP(VARIANT_BOOL)
{
    return E_NOTIMPL;
}

// The interface pointer is not set and no reference is added, so there is nothing to release after
// this call.
HRESULT AppObject::GetDrives(IDispatch*, ILumaroDrives**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetMediaData(ISearchResultItem*, VARIANT_BOOL, ISearchResultItemData**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetImportList(ILumaroImportList**)
{
    return E_NOTIMPL;
}

HRESULT AppObject::GetAutoPlaylist(LONG, BSTR, BSTR, BSTR, VARIANT_BOOL, ILumaroPlaylist**)
{
    return E_NOTIMPL;
}

