#pragma once
// One import session of the scanner: it drains the file-change queue entry by entry
// while the queue still names its session, hands each entry on, sleeps a second when
// idle, runs the library's clean-up once per batch and ends only when the main
// program replaces the session. Everything runs on the program's one thread. A folder
// walk imports its files in batches, one library transaction each (FolderWalker).
// An entry whose hand-on lost work to a full disk stays in the queue and is handed on
// again, from the file that was not done, after the next idle second; folder art and
// the clean-up that meet a full disk are run again at the next idle pass.
#include "LumaroMediaScan/FolderWalker.h"
#include "LumaroMediaScan/ImportRules.h"
#include "LumaroMediaScan/KnownFolderFiles.h"
#include "LumaroMediaScan/QueueEntryRouting.h"
#include "LumaroMediaScan/ScanModule.h"
#include "LumaroMediaScan/SessionScript.h"
#include "LumaroMediaScan/SideCarValues.h"
#include "common/FileQueue.h"
#include "medialib/context/AppObjectState.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MediaStore;
class PictureReadAhead;
class TransactionGuard;
struct MediaInfo;
struct PathStatus;

class ScanSession final : private QueueEntryHandler, private FolderWalkHost {
public:
    // The store index of the session's library.
    static constexpr int kStoreIndex = 0;
    // The longest "UPnPUDN" taken, in characters.
    static constexpr size_t kMaxDeviceIdentity = 80;

    enum class PassResult {
        // An entry was handed on: the next pass starts at once.
        Handled,
        // No entry was taken: sleep a second, then check the session.
        Idle,
        // The queue names another session.
        End,
    };

    explicit ScanSession(ScanModule& module);
    ~ScanSession();
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;

    // Start, loop and clean-up; called once by the program.
    void Run(REFGUID session);
    // The steps of Run before the loop: folders, file types, the Images folder, the
    // queue, the filter preferences, the session and the device identity.
    void Start(REFGUID session);
    // Registers the library, then loops until the session ends or the program that
    // started the scanner has ended; the import script is loaded with the library and
    // closed after the loop.
    void MainLoop();
    // The steps of Run after the loop.
    void Finish();
    // Registers the library and the image cache for the session's store index.
    void RegisterLibrary();
    // One pass of the loop, without its sleep.
    PassResult RunPass();

    // The per-entry work of the folder walker and the Images folder scan. Each returns a
    // status that the loop ignores.
    HRESULT ScanFolderEntry(const std::wstring& filename, const std::wstring& filenameCurrent, LONGLONG id, LONG count,
                            FileChangeType fileChangeType);
    HRESULT ScanImagesFolder();
    // Whether the store's blacklist holds the path or, with walkUp, a folder above it
    // up to its scan folder.
    bool IsBlacklisted(const std::wstring& path, bool walkUp) override;

    // What one entry does to the library: a file or folder that appeared, changed, was
    // renamed or vanished, or that the user asked to import. The set number is -1 and
    // the set name null except for movie-set members. A path is taken for gone only
    // when it certainly is (PathStatus); a path that cannot be read is logged and the
    // library stays as it was.
    HRESULT ProcessQueueEntry(const FileQueueEntry& entry, bool clearBlacklist, bool blacklisted, int setNumber,
                              const std::wstring* setName);
    // Stores one file's record: a playlist as a container with one child per entry
    // (rewritten only when the entries changed), anything else as an item, added under
    // its folder object or refreshed. With side-car values, an object that existed
    // before also gets its media-data record. All in one transaction (joining an open
    // one) that commits whole or leaves nothing; then the queue's last imported file is
    // set. Nothing for a record without a path.
    HRESULT ImportFile(MediaInfo& info, const SideCarValues* sideCar, int lookupFlag, int setNumber);
    // Sets the record's object id and class from the object whose "res" is its path;
    // true when there is none or the record's write time sorts after the stored one,
    // false when they are equal or older, or the lookup failed.
    bool NeedsImport(MediaInfo& info);
    // Removes the objects at and below the path and, unless keepReferences, the art
    // and further-file references into it; one transaction (joining an open one).
    HRESULT RemovePath(const std::wstring& path, bool keepReferences);
    // A folder renamed on disk: its scan-folder rows, then in one transaction its
    // objects' paths and its object's title (the new name).
    HRESULT RenamePath(const std::wstring& oldPath, const std::wstring& newPath);
    // A file renamed on disk: its scan-folder rows and the path values.
    HRESULT MoveScanPath(const std::wstring& oldPath, const std::wstring& newPath);
    // Queues an Import request for the folder; the session takes it later in id order.
    HRESULT QueueFolderImport(const std::wstring& path);

    // The art and side-car steps of the entry processor (ScanArt, ImagesFolder and
    // SideCarFile do the work): whether a picture was taken as art, the ".mmd" values,
    // the Images sub-folder kind of a picture (-1 for none) and its attachment.
    bool FindAlbumArt(const std::wstring& path, ScanFolderRecord* record);
    void ReadMmdFile(const std::wstring& path, SideCarValues* values, MediaInfo* info);
    int GetImagesFolderKind(const std::wstring& path);
    void AttachContainerImage(int kind, const std::wstring& path);

    const std::wstring& DeviceIdentity() const { return deviceIdentity_; }
    const std::wstring& ImagesFolder() const { return imagesFolder_; }
    AppObjectState& Context() { return context_; }
    // How often the clean-up and the folder art ran, for tests.
    int CleanUpCount() const { return cleanUps_; }
    // How often those passes ran the store's clean-up itself.
    int StoreCleanUpCount() const { return storeCleanUps_; }
    int FolderArtCount() const { return folderArtBuilds_; }

private:
    bool IsFolder(const std::wstring& path) override;
    void MarkHandedOn(const FileQueueEntry& entry) override;
    void HandOnImagesFolder() override;
    void HandOnFolder(const FileQueueEntry& entry) override;
    void HandOnFile(const FileQueueEntry& entry, bool clearBlacklist, bool blacklisted) override;
    void ReportSkipped(const FileQueueEntry& entry) override;

    bool IsInImagesFolder(const std::wstring& folder) override;
    bool IsScanFolder(const std::wstring& folder) override;
    void RemoveFromBlacklist(const std::wstring& folder) override;
    bool EnsureFolderObject(const std::wstring& folder, bool purge) override;
    bool HandOnWalkedFile(const FileQueueEntry& entry, bool blacklisted, int setNumber,
                          const std::wstring* setName) override;
    void NoteFilesAfterNext(const std::vector<std::wstring>& paths) override;
    void NoteFoldersAhead(const std::vector<std::wstring>& folders) override;
    bool JoinFileBatch() override;
    bool FileBatchDue() override;
    bool FileBatchFailed() override;
    HRESULT CommitFileBatch() override;
    void AbandonFileBatch() override;
    // Writes the thumbnails the image cache held for the file batch.
    void WriteHeldThumbnails();

    // The store once it is open, after the steps that need it; null while it cannot be
    // had (the failure is logged once).
    MediaStore* LibraryStore();
    void IdlePass(MediaStore& store);
    // Hands back what the work of a batch held and the empty queue does not need: the
    // read-aheads' threads (the next batch starts them again), FFmpeg once no file is
    // open, the library's page cache (read back from the file when needed), and the
    // heap they leave free; before the folder art, only the threads and FFmpeg.
    void ReleaseIdleMemory(MediaStore& store, bool beforeFolderArt);
    // Renews the marked folder art until a file is queued; true when it stopped for one.
    bool BuildFolderArt(MediaStore& store);
    // Work met a full disk: the pass is idle (logged once per wait), so the work is
    // tried again after the idle second.
    PassResult WaitForSpace(const std::wstring& what);

    void ProcessFolder(MediaStore& store, const FileQueueEntry& entry, const std::wstring& path, bool inScanFolder,
                       bool blacklisted);
    void ProcessImagesFolderFile(const FileQueueEntry& entry, const std::wstring& path);
    void ProcessFile(MediaStore& store, const FileQueueEntry& entry, const std::wstring& path, const PathStatus& status,
                     ScanFolderRecord* record, bool blacklisted, int setNumber, const std::wstring* setName);
    // Whether an Import of the file may be skipped: the library holds it with this
    // write time, it is no movie-set member now and was none before (a video file's
    // part number), it is no DVD, and nothing the import reads beside it changed
    // (ImportCompanions). False when the lookup fails.
    bool IsUnchangedImport(MediaStore& store, const std::wstring& path, const std::wstring& writeTime, int setNumber,
                           const std::wstring* setName);
    // The metadata reader on the file with the lookups the folder kind and the settings
    // allow; false when it refuses the file or finds it busy. lookupFlag tells whether
    // the Amazon or the AMG lookup was allowed.
    bool ReadMediaFile(const std::wstring& path, ScanFolderRecord* record, bool isNew, MediaInfo* info,
                       int* lookupFlag);
    // The scan folder that is or holds the path; empty when none does.
    std::wstring ContainingScanFolder(const std::wstring& path);
    HRESULT ImportPlaylist(MediaStore& store, MediaInfo& info, int lookupFlag, int setNumber);
    HRESULT ImportMedia(MediaStore& store, MediaInfo& info, const SideCarValues* sideCar, int lookupFlag,
                        int setNumber);

    ScanModule& module_;
    // The files a walk hands on after the current one: their probes are opened ahead
    // while it is read.
    std::vector<std::wstring> filesAfterNext_;
    // The cover pictures of the folder a walk is in and of the next ones, made ahead;
    // made at a walk's first folder, ended with the other read-ahead threads.
    std::unique_ptr<PictureReadAhead> pictureReadAhead_;
    AppObjectState context_;
    std::wstring imagesFolder_;
    std::wstring dataFolder_;
    std::wstring installFolder_;
    std::wstring deviceIdentity_;
    // The movie-set number patterns read at start ("MovieSetNumberPatterns.xml").
    std::vector<std::wstring> movieSetPatterns_;
    BOOL paused_ = FALSE;
    FileQueuePtr queue_;
    GUID session_{};
    SessionScript script_;
    bool libraryReady_ = false;
    // Without a script object the session ends at once.
    bool scriptObjectFailed_ = false;
    bool storeFailureLogged_ = false;
    DWORD scanFolderCounter_ = 0;
    // The online lookup settings, read once per queue entry with the probe's settings.
    std::optional<LookupSettings> lookupSettings_;
    bool folderArtPending_ = false;
    bool cleanUpPending_ = true;
    // The entry whose hand-on ran out of disk space: its next run takes its Count as 0
    // even when the queue could not record that.
    std::optional<LONGLONG> retryEntry_;
    // Set while work waits for disk space, so that the wait is logged once.
    bool waitingForSpace_ = false;
    int cleanUps_ = 0;
    int storeCleanUps_ = 0;
    // The store's changed-row count after its last clean-up; none before the first.
    std::optional<std::int64_t> cleanedUpAtChange_;
    // The walked folder's files as the library holds them, for the unchanged-file check.
    KnownFolderFiles knownFolderFiles_;
    int folderArtBuilds_ = 0;
    // The walk's open library transaction over many files, its size and age, and
    // whether a write in it failed.
    std::unique_ptr<TransactionGuard> fileBatch_;
    int fileBatchSize_ = 0;
    std::chrono::steady_clock::time_point fileBatchStart_;
    bool fileBatchFailed_ = false;
};
