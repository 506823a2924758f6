/*
 * Supplies two do-nothing COM objects that tests derive from, one for each scripting interface.
 * Every method returns the same failure code, keeps no state and leaves its output arguments
 * untouched, so a derived class defines only the calls its test cares about, and an unexpected
 * call shows up as a failed HRESULT. Code under test reaches a derived class's version through the
 * virtual functions of the interface. No method calls another, so overriding one changes nothing
 * about the rest.
 */
#pragma once
// The application object and the OSD engine as the host window's tests need them:
// every operation answers E_NOTIMPL until a test's class overrides it.
#include "idl/Lumaro.h"
#include "idl/LumaroOSD.h"
#include "platform/com/ComObject.h"

namespace shell_test {

// The IUnknown methods are not defined here and so come from ComObject. The override keyword on
// each method makes the compiler reject a signature that has drifted from ILumaro, so a change to
// the interface has to be repeated here.
class LumaroStub : public ComObject<ILumaro> {
public:
    // The count is not written, not even as zero, so a caller must look at the result before
    // reading it.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Looking up a name yields no DISPID, so script-style callers already stop here, before they
    // reach Invoke.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Invoke does not forward to the typed methods. A test that overrides IsReady, for example,
    // changes only direct calls through the interface; a late-bound call still gets E_NOTIMPL
    // unless GetIDsOfNames and Invoke are overridden too.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    // A failure is not the answer "no": the flag keeps whatever the caller put there. With a local
    // set to VARIANT_TRUE beforehand, it is still VARIANT_TRUE afterwards.
    HRESULT IsReady(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT RescanNetwork() override { return E_NOTIMPL; }
    // An override that succeeds must hand out a string from SysAllocString or a relative, since by
    // COM convention the caller frees it with SysFreeString. A pointer to a literal would break
    // that.
    HRESULT GetApplicationPath(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetUserDataPath(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_Version(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetLog(BSTR*) override { return E_NOTIMPL; }
    HRESULT NotifySuffixChange() override { return E_NOTIMPL; }
    // An override that returns an object must add a reference for the caller, who releases it;
    // otherwise the test's own object can be destroyed while still in use.
    HRESULT get_database(ILumaroDatabase**) override { return E_NOTIMPL; }
    HRESULT EscapeUPnPString(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT QuoteXPathString(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetTrackCountFromTOC(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT GetTotalTimeFromTOC(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT GetThumbnailUri(ISearchResultItem*, BSTR*) override { return E_NOTIMPL; }
    HRESULT ClearMediaLibrary() override { return E_NOTIMPL; }
    HRESULT CheckMessage(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetMonitorMode(LONG*) override { return E_NOTIMPL; }
    HRESULT SetMonitorMode(LONG) override { return E_NOTIMPL; }
    HRESULT IsMediaImportPaused(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PauseMediaImport(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT StopMediaImport() override { return E_NOTIMPL; }
    HRESULT GetImportingFilename(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetImportedFilename(BSTR*) override { return E_NOTIMPL; }
    HRESULT RemoveScanFolders() override { return E_NOTIMPL; }
    HRESULT CanEnableDisableUPnP(VARIANT_BOOL*) override { return E_NOTIMPL; }
    // The three strings and the three flags stand next to each other with equal types, so the
    // compiler cannot notice an override that names them in the wrong order.
    HRESULT Search(BSTR, BSTR, BSTR, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL, VARIANT, ISearchResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT SearchLocalItem(BSTR, ISearchResultItem**) override { return E_NOTIMPL; }
    HRESULT BrowseItem(BSTR, BSTR, BSTR, ISearchResultItem**) override { return E_NOTIMPL; }
    HRESULT GetContainer(BSTR, BSTR, BSTR, BSTR, VARIANT_BOOL, ISearchResultContainer**) override { return E_NOTIMPL; }
    HRESULT GetMediaFromQAN(BSTR, ISearchResultItem**) override { return E_NOTIMPL; }
    HRESULT GetQAN(ISearchResultItem*, ISearchResultItemQAN**) override { return E_NOTIMPL; }
    // The parsing info comes in as a borrowed pointer, while the result goes out through a double
    // pointer. An override that keeps the incoming object after returning needs its own reference.
    HRESULT GetWebServiceResult(BSTR, VARIANT_BOOL, ILumaroWebServiceResultParsingInfo*, VARIANT_BOOL,
                                ISearchResult**) override
    {
        return E_NOTIMPL;
    }
    HRESULT GetWebServiceResultXML(BSTR, VARIANT_BOOL, VARIANT_BOOL, ISearchResultXML**) override { return E_NOTIMPL; }
    // Since this gives no object, a test that wants one passed to GetWebServiceResult has to
    // override both methods or supply the object itself.
    HRESULT CreateWebServiceParserInfo(ILumaroWebServiceResultParsingInfo**) override { return E_NOTIMPL; }
    HRESULT SetCachedFeedTTL(BSTR, LONG) override { return E_NOTIMPL; }
    // All eleven parameters are inputs, so the HRESULT is the only thing a caller learns from this
    // call.
    HRESULT UploadPictureToFlickr(BSTR, float, BSTR, BSTR, BSTR, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL,
                                  LONG, LONG) override
    {
        return E_NOTIMPL;
    }
    HRESULT GetFlickrUploadList(ILumaroFlickrUploadList**) override { return E_NOTIMPL; }
    HRESULT SetFlickrAuthToken(BSTR) override { return E_NOTIMPL; }
    // An override should write VARIANT_TRUE, which is -1, and not 1: a caller comparing with
    // VARIANT_TRUE would take 1 for something else.
    HRESULT IsLoggedinFlickr(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetFlickrFrob(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetFlickrUrl(BSTR, ILumaroPropertyBag*, VARIANT_BOOL, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetFlickrLoginUrl(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetWebServiceUrl(BSTR, ILumaroPropertyBag*, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetBookmarks(ISearchResultItem*, VARIANT_BOOL, ILumaroBookmarks**) override { return E_NOTIMPL; }
    HRESULT ScanDrive(BSTR) override { return E_NOTIMPL; }
    HRESULT StopScanDrive() override { return E_NOTIMPL; }
    HRESULT IsScanningDrive(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetScanFolderScanning(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetScanFolderFound(BSTR*) override { return E_NOTIMPL; }
    HRESULT IsDriveNewFixedDrive(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT IsObjectUnderDriveList(IBrowseItem*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetFolderOfItem(ISearchResultItem*, BSTR*) override { return E_NOTIMPL; }
    HRESULT ShareMediaFolder(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT IsNetworkShareDisconnected(ISearchResultItem*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT ConnectNetworkShare(ISearchResultItem*) override { return E_NOTIMPL; }
    HRESULT GetScanFolderList(ILumaroScanFolderList**) override { return E_NOTIMPL; }
    HRESULT PostToAudioscrobbler(ISearchResultItem*) override { return E_NOTIMPL; }
    HRESULT SetAudioscrobblerLogin(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT IsAudioscrobblerBadPassword(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT StartRegisterUsageData(ISearchResultItem*) override { return E_NOTIMPL; }
    HRESULT StopRegisterUsageData() override { return E_NOTIMPL; }
    // A DATE is a floating-point count of days from 30 December 1899, so an override that receives
    // 1.5 is looking at noon on 31 December 1899.
    HRESULT GetTopMusicGenres(LONG, DATE, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetTopMusicArtists(LONG, DATE, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetTopMusicAlbums(LONG, DATE, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetTopMovieGenres(LONG, DATE, BSTR*) override { return E_NOTIMPL; }
    // Nine strings follow the flag, so an override that records them should keep their positions.
    HRESULT ImportFolder(VARIANT, LONG, VARIANT_BOOL, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR) override
    {
        return E_NOTIMPL;
    }
    HRESULT GetMediaFileTypePropBag(BSTR, ILumaroPropertyBag**) override { return E_NOTIMPL; }
    HRESULT GetMediaFileType(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT ShareUserData(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT IsUserDataShared(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT ShareAllMedia(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT IsAllMediaShared(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT IsUPnPEnabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT EnableUPnP(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT GetDrives(IDispatch*, ILumaroDrives**) override { return E_NOTIMPL; }
    HRESULT GetQANList(VARIANT_BOOL, ILumaroQANList**) override { return E_NOTIMPL; }
    HRESULT GetMediaData(ISearchResultItem*, VARIANT_BOOL, ISearchResultItemData**) override { return E_NOTIMPL; }
    HRESULT GetImportList(ILumaroImportList**) override { return E_NOTIMPL; }
    HRESULT GetPlayItemFromPath(BSTR, ISearchResultItem**) override { return E_NOTIMPL; }
    HRESULT GetObjectByPath(BSTR, ISearchResultItem**) override { return E_NOTIMPL; }
    HRESULT GetAutoPlaylist(LONG, BSTR, BSTR, BSTR, VARIANT_BOOL, ILumaroPlaylist**) override { return E_NOTIMPL; }
    HRESULT CreatePlaylist(BSTR, ILumaroPlaylist**) override { return E_NOTIMPL; }
    HRESULT GetPlaylist(ISearchResultItem*, VARIANT_BOOL, ILumaroPlaylist**) override { return E_NOTIMPL; }
};

// Unrelated to LumaroStub apart from the shared pattern: a test that needs both interfaces creates
// two objects, each with its own reference count.
class LumaroOsdStub : public ComObject<ILumaroOSD> {
public:
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // As in LumaroStub, overriding a typed method does not make it reachable by DISPID.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT GetScreenMode(LONG*) override { return E_NOTIMPL; }
    HRESULT IsFullScreen(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SetFullScreenMode(VARIANT_BOOL) override { return E_NOTIMPL; }
    // Has the same parameter list as NavigateJump, but neither calls the other, so a test that
    // wants to catch both must override both. The VARIANTs are passed by value and still belong to
    // the caller, so an override that stores one needs VariantCopy.
    HRESULT Navigate(BSTR, VARIANT, VARIANT, VARIANT, VARIANT_BOOL, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT NavigateJump(BSTR, VARIANT, VARIANT, VARIANT, VARIANT_BOOL, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT EndSequence() override { return E_NOTIMPL; }
    HRESULT GetCurrentPage(BSTR*) override { return E_NOTIMPL; }
    HRESULT Back(LONG) override { return E_NOTIMPL; }
    HRESULT IsTop(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT IsBottom(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GoBottom() override { return E_NOTIMPL; }
    HRESULT Refresh() override { return E_NOTIMPL; }
    HRESULT FormatString(BSTR, VARIANT, VARIANT, VARIANT, VARIANT, BSTR*) override { return E_NOTIMPL; }
    HRESULT FormatDate(BSTR, LONG, DATE, BSTR*) override { return E_NOTIMPL; }
    HRESULT FormatTime(BSTR, LONG, VARIANT_BOOL, DATE, BSTR*) override { return E_NOTIMPL; }
    HRESULT Out(BSTR) override { return E_NOTIMPL; }
    HRESULT ShowWaitCursor(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT GetPropertyBag(BSTR, ILumaroPropertyBag**) override { return E_NOTIMPL; }
    // The LONG behind the last pointer is not set, so a test whose code acts on the answer must
    // override this and write one.
    HRESULT ShowDialog(BSTR, LONG, VARIANT_BOOL, LONG*) override { return E_NOTIMPL; }
    HRESULT EndDialog(LONG) override { return E_NOTIMPL; }
    HRESULT ShowNotification(VARIANT_BOOL, BSTR, BSTR, LONG, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT EndNotification(LONG) override { return E_NOTIMPL; }
    HRESULT MinimizeWindow() override { return E_NOTIMPL; }
    HRESULT MaximizeWindow() override { return E_NOTIMPL; }
    HRESULT RestoreWindow() override { return E_NOTIMPL; }
    HRESULT ToggleWindow() override { return E_NOTIMPL; }
    HRESULT SetSoundVolume(LONG) override { return E_NOTIMPL; }
    HRESULT GetSoundVolume(LONG*) override { return E_NOTIMPL; }
    HRESULT IsOSDOn(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT ShowOSD(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT IsTransporterOn(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT ShowTransporter(VARIANT_BOOL) override { return E_NOTIMPL; }
    // The lower-case name has to stay, because it must match the interface exactly for override to
    // compile.
    HRESULT alert(BSTR) override { return E_NOTIMPL; }
    HRESULT Close(LONG) override { return E_NOTIMPL; }
    // Nothing remembers an earlier Close, so this fails the same way with or without one. A test
    // that checks the order of the two has to record it in its own class.
    HRESULT FinalizeClose(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT NotifyRemoteCodeChange() override { return E_NOTIMPL; }
    HRESULT StartLearnRemote(IDispatch*) override { return E_NOTIMPL; }
    HRESULT StopLearnRemote() override { return E_NOTIMPL; }
    HRESULT GetParentalControl(ILumaroParentalControl**) override { return E_NOTIMPL; }
    HRESULT IsDeleteAllowed(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT IsSettingsChangeAllowed(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT IsMediaRatingAllowed(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT IsParentalControlUnlocked(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT IsParentalControlPasswordProtected(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT LockParentalControl() override { return E_NOTIMPL; }
    HRESULT FireUpdateEvent(BSTR) override { return E_NOTIMPL; }
    HRESULT StopWait(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT ResetOSDTimer(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT ShowOverscanLines(VARIANT_BOOL, VARIANT_BOOL) override { return E_NOTIMPL; }
    // The positions are not stored: after a call with 10, 20, 30, 40 the four getters below still
    // fail and write nothing. A test that needs them read back must override the setter and the
    // getters together.
    HRESULT SetOverscanLinePos(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT GetOverscanLinePosLeft(LONG*) override { return E_NOTIMPL; }
    HRESULT GetOverscanLinePosRight(LONG*) override { return E_NOTIMPL; }
    HRESULT GetOverscanLinePosTop(LONG*) override { return E_NOTIMPL; }
    HRESULT GetOverscanLinePosBottom(LONG*) override { return E_NOTIMPL; }
    HRESULT PrintPicture(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT EscapeTextString(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT PlayDroppedFiles() override { return E_NOTIMPL; }
    HRESULT SetDroppedCoverArt(IDispatch*) override { return E_NOTIMPL; }
    HRESULT StartScreenSaver(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT CacheThumbnail(BSTR) override { return E_NOTIMPL; }
    // This and the next method exist because the interface declares them. Their place in the
    // vtable is fixed there, so the order of the overrides in this class has no effect on binary
    // layout.
    HRESULT Reserved67() override { return E_NOTIMPL; }
    HRESULT Reserved68() override { return E_NOTIMPL; }
    HRESULT StartAndSwitchToExternalProgram(BSTR) override { return E_NOTIMPL; }
};

}
