#pragma once
// The application object page scripts know as "lumaro" (ILumaro). Create opens the
// scripting database and runs Init: the user data paths, the hidden window classes, the
// UPnP manager (with the in-process media server), the import file queue, the image
// cache and usage databases, the genre tables, the work queues and the pending
// listening-statistics plays. Create returns Init's first failure and releases the
// object; the release copes with whatever Init managed to set up.
//
// The object lives on the UI thread, the thread that called Create and runs a message
// loop: every ILumaro and IAppSuspendNotify call comes from there, and so does the final
// release. The queue workers touch only their own jobs and the statistics client.
// The methods that hand out library objects live in the room of each object (items/,
// collections/, playlists/, usage/, folders/, online/).
//
// Work of other threads reaches the UI thread through PostToUiThread: the call runs on
// the UI thread from its message loop (the query-result window's WM_USER), after the
// calls posted before it. Whatever the call captures lives until it has run, so a library
// object keeps itself alive by capturing a reference to itself.
#include "Lumaro/library/AudioscrobblerClient.h"
#include "Lumaro/library/DownloadQueue.h"
#include "Lumaro/library/GenreTable.h"
#include "Lumaro/library/HostInterfaces.h"
#include "Lumaro/library/JobQueue.h"
#include "Lumaro/library/LookupJob.h"
#include "Lumaro/library/folders/FolderSeams.h"
#include "Lumaro/library/folders/UsageRecorder.h"
#include "Lumaro/library/online/FlickrRequest.h"
#include "Lumaro/library/online/FlickrUploader.h"
#include "common/FileQueue.h"
#include "idl/Lumaro.h"
#include "medialib/metadata/DvdFolderScanner.h"
#include "platform/com/ComObject.h"
#include "platform/window/WindowTypes.h"
#include "upnp/manager/UpnpManager.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The frame tells the application around a system suspend.
struct IAppSuspendNotify : IUnknown {
    static constexpr GUID Iid = MakeGuid("18739238-1BC4-4AC1-A763-B83871F0626F");
    virtual HRESULT OnSuspend() = 0;
    virtual HRESULT OnResume() = 0;
};

// One play on the statistics queue.
struct ScrobbleJob {
    std::atomic<bool> cancelled{false};
    ScrobbleRecord play;
};

// One scan for media folders: every fixed drive, or the one mounted at `drive`.
struct DriveScanJob {
    std::atomic<int> cancelled{0};
    std::wstring drive;
};

// Progress of ClearMediaLibrary reaches the host window as this message, wParam the
// share done in ten-thousandths.
constexpr UINT WM_LIBRARY_CLEAR_PROGRESS = WM_APP + 21;

class AppObject final : public ComObject<DispatchImpl<ILumaro, LumaroDispatch>, IAppSuspendNotify>,
                        private JobQueue<LookupJob>::Owner,
                        private JobQueue<ScrobbleJob>::Owner,
                        private JobQueue<DriveScanJob>::Owner {
public:
    // Test seams of the start-up.
    struct Seams {
        UpnpManager::Seams manager;
        // The manager's start fails with this result (S_OK: it starts).
        HRESULT failManagerStart = S_OK;
        // Told how many stored plays the start-up loaded, whatever else failed.
        std::function<void(std::size_t storedPlays)> pendingPlaysLoaded;
        // The drives, trays and share tables the folder and drive methods see (folders/).
        FolderSeams folders;
    };

    // Paths end with "/". The frame host and the player may be null (no progress sink, no
    // player services); the object keeps a reference to each. On success *app holds the
    // object's ILumaro.
    static HRESULT Create(const std::wstring& applicationPath, const std::wstring& userDataPath, IFrameHost* frameHost,
                          IPlayerServices* player, HWND hostWindow, ILumaro** app);
    static HRESULT Create(const std::wstring& applicationPath, const std::wstring& userDataPath, IFrameHost* frameHost,
                          IPlayerServices* player, HWND hostWindow, ILumaro** app, const Seams& seams);

    AppObject();
    ~AppObject() override;

    // Runs the call on the UI thread, later, from any thread (the UI thread too). Fails
    // (and drops the call) only while the object is going.
    HRESULT PostToUiThread(std::function<void()> call);

    // The frame and the player given to Create; either may be null.
    IFrameHost* FrameHost() const { return frameHost_.Get(); }
    IPlayerServices* Player() const { return player_.Get(); }
    // The photo service's call builder, used under the online lock (the uploader's
    // worker signs with it too).
    std::mutex& OnlineLock() { return onlineLock_; }
    FlickrRequest& PhotoServiceRequest() { return flickr_; }
    FlickrUploader& Uploader() { return uploader_; }
    // The frame's progress sink for a request, or null.
    ComPtr<IQueryProgressSink> QueryProgressSink() const;

    // The manager that the library objects' requests run on; null until Init made it.
    UpnpManager* Manager() const { return manager_.get(); }
    // Disc look-ups for the drive list.
    JobQueue<LookupJob>& Lookups() { return lookupQueue_; }

    // Searches and result collections (collections/): the Images folder that row
    // pictures are found in.
    const std::wstring& ImagesFolder() const { return imagesFolder_; }
    // Background downloads (the frame's, not the scripts').
    DownloadQueue& Downloads() { return downloads_; }
    // The scripts' play report once the item's values are read.
    HRESULT QueuePlay(const ScrobbleRecord& play);
    // The machine's drives in mount order, optical drives without a mount last (with an
    // empty mount point); the seam's list in tests.
    std::vector<Drive> ListMachineDrives() const;
    // The import queue, for the import list; null when it could not be opened.
    FileQueue* ImportQueue() { return fileQueue_.get(); }

    // IAppSuspendNotify
    HRESULT OnSuspend() override;
    HRESULT OnResume() override;

    // ILumaro
    HRESULT IsReady(VARIANT_BOOL* pf) override;
    HRESULT RescanNetwork() override;
    HRESULT GetApplicationPath(BSTR* pbstr) override;
    HRESULT GetUserDataPath(BSTR* pbstr) override;
    HRESULT get_Version(BSTR* pbstr) override;
    HRESULT GetLog(BSTR* pbstr) override;
    HRESULT NotifySuffixChange() override;
    HRESULT get_database(ILumaroDatabase** ppDatabase) override;
    HRESULT EscapeUPnPString(BSTR bstr, BSTR* pbstr) override;
    HRESULT QuoteXPathString(BSTR bstr, BSTR* pbstr) override;
    HRESULT GetTrackCountFromTOC(BSTR bstrTOC, LONG* pcTrack) override;
    HRESULT GetTotalTimeFromTOC(BSTR bstrTOC, LONG* psec) override;
    HRESULT GetThumbnailUri(ISearchResultItem* pResult, BSTR* pbstrUri) override;
    HRESULT ClearMediaLibrary() override;
    HRESULT CheckMessage(VARIANT_BOOL* pf) override;
    HRESULT GetMonitorMode(LONG* pmode) override;
    HRESULT SetMonitorMode(LONG mode) override;
    HRESULT IsMediaImportPaused(VARIANT_BOOL* pf) override;
    HRESULT PauseMediaImport(VARIANT_BOOL f) override;
    HRESULT StopMediaImport() override;
    HRESULT GetImportingFilename(BSTR* pbstr) override;
    HRESULT GetImportedFilename(BSTR* pbstr) override;
    HRESULT RemoveScanFolders() override;
    HRESULT CanEnableDisableUPnP(VARIANT_BOOL* pf) override;
    HRESULT Search(BSTR bstrSearch, BSTR bstrFilter, BSTR bstrSort, VARIANT_BOOL fAllowDuplicates,
                   VARIANT_BOOL fDisambiguateWithRes, VARIANT_BOOL fAsync, VARIANT vardispOnLoadComplete,
                   ISearchResult** ppResult) override;
    HRESULT SearchLocalItem(BSTR bstrSearch, ISearchResultItem** ppItem) override;
    HRESULT BrowseItem(BSTR bstrDeviceId, BSTR bstrId, BSTR bstrFilter, ISearchResultItem** ppResult) override;
    HRESULT GetContainer(BSTR bstrDeviceId, BSTR bstrId, BSTR bstrFilter, BSTR bstrSort, VARIANT_BOOL fAsync,
                         ISearchResultContainer** ppContainer) override;
    HRESULT GetMediaFromQAN(BSTR bstrQAN, ISearchResultItem** ppResult) override;
    HRESULT GetQAN(ISearchResultItem* pResult, ISearchResultItemQAN** ppQAN) override;
    HRESULT GetWebServiceResult(BSTR bstrUrl, VARIANT_BOOL fCachable, ILumaroWebServiceResultParsingInfo* pinfo,
                                VARIANT_BOOL fAsync, ISearchResult** ppList) override;
    HRESULT GetWebServiceResultXML(BSTR bstrUrl, VARIANT_BOOL fCachable, VARIANT_BOOL fAsync,
                                   ISearchResultXML** ppResult) override;
    HRESULT CreateWebServiceParserInfo(ILumaroWebServiceResultParsingInfo** ppinfo) override;
    HRESULT SetCachedFeedTTL(BSTR bstrUrl, LONG lTTL) override;
    HRESULT UploadPictureToFlickr(BSTR bstrPath, float size, BSTR bstrTitle, BSTR bstrDesc, BSTR bstrTags,
                                  VARIANT_BOOL fPublic, VARIANT_BOOL fFriend, VARIANT_BOOL fFamily,
                                  VARIANT_BOOL fResize, LONG width, LONG height) override;
    HRESULT GetFlickrUploadList(ILumaroFlickrUploadList** ppList) override;
    HRESULT SetFlickrAuthToken(BSTR bstrAuthToken) override;
    HRESULT IsLoggedinFlickr(VARIANT_BOOL* pf) override;
    HRESULT GetFlickrFrob(BSTR* pbstrFrob) override;
    HRESULT GetFlickrUrl(BSTR bstrMethod, ILumaroPropertyBag* pbagparam, VARIANT_BOOL fUserAuth,
                         BSTR* pbstrUrl) override;
    HRESULT GetFlickrLoginUrl(BSTR bstrPerm, BSTR bstrFrob, BSTR* pbstrUrl) override;
    HRESULT GetWebServiceUrl(BSTR bstrRoot, ILumaroPropertyBag* pbagparam, BSTR* pbstrUrl) override;
    HRESULT GetBookmarks(ISearchResultItem* pinfo, VARIANT_BOOL fNoCancel, ILumaroBookmarks** ppbookmarks) override;
    HRESULT ScanDrive(BSTR bstrDrive) override;
    HRESULT StopScanDrive() override;
    HRESULT IsScanningDrive(VARIANT_BOOL* pfScanning) override;
    HRESULT GetScanFolderScanning(BSTR* pbstrFolder) override;
    HRESULT GetScanFolderFound(BSTR* pbstrFolder) override;
    HRESULT IsDriveNewFixedDrive(BSTR bstrDrive, VARIANT_BOOL* pf) override;
    HRESULT IsObjectUnderDriveList(IBrowseItem* pItem, VARIANT_BOOL* pf) override;
    HRESULT GetFolderOfItem(ISearchResultItem* pItem, BSTR* pbstrFolder) override;
    HRESULT ShareMediaFolder(BSTR bstrId, VARIANT_BOOL fShare) override;
    HRESULT IsNetworkShareDisconnected(ISearchResultItem* pItem, VARIANT_BOOL* pf) override;
    HRESULT ConnectNetworkShare(ISearchResultItem* pItem) override;
    HRESULT GetScanFolderList(ILumaroScanFolderList** ppList) override;
    HRESULT PostToAudioscrobbler(ISearchResultItem* pItem) override;
    HRESULT SetAudioscrobblerLogin(BSTR bstrUsername, BSTR bstrPassword) override;
    HRESULT IsAudioscrobblerBadPassword(VARIANT_BOOL* pf) override;
    HRESULT StartRegisterUsageData(ISearchResultItem* pItem) override;
    HRESULT StopRegisterUsageData() override;
    HRESULT GetTopMusicGenres(LONG cCount, DATE dtCutOff, BSTR* pbstr) override;
    HRESULT GetTopMusicArtists(LONG cCount, DATE dtCutOff, BSTR* pbstr) override;
    HRESULT GetTopMusicAlbums(LONG cCount, DATE dtCutOff, BSTR* pbstr) override;
    HRESULT GetTopMovieGenres(LONG cCount, DATE dtCutOff, BSTR* pbstr) override;
    HRESULT ImportFolder(VARIANT varPath, LONG type, VARIANT_BOOL fDir, BSTR bstrFolderStruct, BSTR bstrFilenameFormat,
                         BSTR bstrGenre, BSTR bstrAlbum, BSTR bstrArtist, BSTR bstrActor, BSTR bstrDirector,
                         BSTR bstrYear, BSTR bstMPAA) override;
    HRESULT GetMediaFileTypePropBag(BSTR bstrFilename, ILumaroPropertyBag** ppbag) override;
    HRESULT GetMediaFileType(BSTR bstrFilename, LONG* ptype) override;
    HRESULT ShareUserData(VARIANT_BOOL fShare) override;
    HRESULT IsUserDataShared(VARIANT_BOOL* pfShare) override;
    HRESULT ShareAllMedia(VARIANT_BOOL fShare) override;
    HRESULT IsAllMediaShared(VARIANT_BOOL* pfShare) override;
    HRESULT IsUPnPEnabled(VARIANT_BOOL* pf) override;
    HRESULT EnableUPnP(VARIANT_BOOL f) override;
    HRESULT GetDrives(IDispatch* pdispOnChange, ILumaroDrives** ppdrives) override;
    HRESULT GetQANList(VARIANT_BOOL fAsync, ILumaroQANList** ppqanlist) override;
    HRESULT GetMediaData(ISearchResultItem* pResult, VARIANT_BOOL fNoCancel,
                         ISearchResultItemData** ppMediaData) override;
    HRESULT GetImportList(ILumaroImportList** ppList) override;
    HRESULT GetPlayItemFromPath(BSTR bstrPath, ISearchResultItem** ppItem) override;
    HRESULT GetObjectByPath(BSTR bstrPath, ISearchResultItem** ppobj) override;
    HRESULT GetAutoPlaylist(LONG apt, BSTR bstrTitle, BSTR bstrFilterProperty, BSTR bstrFilterValue,
                            VARIANT_BOOL fAsync, ILumaroPlaylist** ppplaylist) override;
    HRESULT CreatePlaylist(BSTR bstrName, ILumaroPlaylist** ppplaylist) override;
    HRESULT GetPlaylist(ISearchResultItem* pinfo, VARIANT_BOOL fAsync, ILumaroPlaylist** ppplaylist) override;

private:
    HRESULT Init(const std::wstring& applicationPath, const std::wstring& userDataPath, HWND hostWindow,
                 const Seams& seams);
    HRESULT StartManagerAndQueue(const std::wstring& fileQueueBase, const Seams& seams);
    HRESULT CreateQueryResultWindow();
    void DestroyQueryResultWindow();
    static LRESULT QueryResultWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void RunPostedCall();
    HRESULT RunJob(LookupJob& job, std::mutex& queueLock) override;
    HRESULT RunJob(ScrobbleJob& job, std::mutex& queueLock) override;
    HRESULT RunJob(DriveScanJob& job, std::mutex& queueLock) override;

    HWND hostWindow_ = nullptr;
    ComPtr<IFrameHost> frameHost_;
    ComPtr<IPlayerServices> player_;
    // Calls posted to the UI thread, run by the query-result window.
    std::mutex postedLock_;
    HWND queryResultWindow_ = nullptr;
    std::deque<std::function<void()>> posted_;
    std::wstring applicationPath_;
    std::wstring userDataPath_;
    std::wstring imagesFolder_;
    ComPtr<ILumaroDatabase> database_;
    std::unique_ptr<UpnpManager> manager_;
    FileQueuePtr fileQueue_;
    DvdFolderScanner folderScanner_;
    GenreTable musicGenres_;
    GenreTable movieGenres_;
    DATE lastMessageCheck_ = 0;
    AudioscrobblerClient scrobbler_;
    JobQueue<LookupJob> lookupQueue_{*this};
    JobQueue<DriveScanJob> driveScanQueue_{*this};
    // Scan folders, imports, drives, sharing and usage lists (folders/).
    FolderSeams folderSeams_;
    UsageRecorder usage_{musicGenres_, movieGenres_};
    JobQueue<ScrobbleJob> scrobbleQueue_{*this};
    DownloadQueue downloads_;

    // Online sources (online/): the photo service's call builder and the plain
    // web-service URL builder, both used under onlineLock_, and the photo uploader.
    std::mutex onlineLock_;
    FlickrRequest flickr_;
    FlickrRequest webServiceUrls_;
    FlickrUploader uploader_{*this};
};
