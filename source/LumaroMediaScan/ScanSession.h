#pragma once
// One import session of the scanner: it drains the file-change queue entry by entry
// while the queue still names its session, hands each entry on, sleeps a second when
// idle, runs the library's clean-up once per batch and ends only when the main
// program replaces the session. Everything runs on the program's one thread.
#include "LumaroMediaScan/QueueEntryRouting.h"
#include "LumaroMediaScan/ScanModule.h"
#include "LumaroMediaScan/SessionScript.h"
#include "common/FileQueue.h"
#include "medialib/context/AppObjectState.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <string>

class MediaStore;

class ScanSession final : private QueueEntryHandler {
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
    // Registers the library, then loops until the session ends; the import script is
    // loaded with the library and closed after the loop.
    void MainLoop();
    // The steps of Run after the loop.
    void Finish();
    // Registers the library and the image cache for the session's store index.
    void RegisterLibrary();
    // One pass of the loop, without its sleep.
    PassResult RunPass();

    // The per-entry work; filled by the importer, the folder walker and the Images
    // folder scan. Each returns a status that the loop ignores.
    HRESULT ProcessQueueEntry(const FileQueueEntry& entry, bool clearBlacklist, bool blacklisted,
                              int setNumber, const std::wstring* setName);
    HRESULT ScanFolderEntry(const std::wstring& filename, const std::wstring& filenameCurrent, LONGLONG id,
                            LONG count, FileChangeType fileChangeType);
    HRESULT ScanImagesFolder();
    // Whether the store's blacklist holds the path or, with walkUp, a folder above it
    // up to its scan folder.
    bool IsBlacklisted(const std::wstring& path, bool walkUp) override;

    const std::wstring& DeviceIdentity() const { return deviceIdentity_; }
    const std::wstring& ImagesFolder() const { return imagesFolder_; }
    AppObjectState& Context() { return context_; }
    // How often the clean-up and the folder art ran, for tests.
    int CleanUpCount() const { return cleanUps_; }
    int FolderArtCount() const { return folderArtBuilds_; }

private:
    bool IsFolder(const std::wstring& path) override;
    void MarkHandedOn(const FileQueueEntry& entry) override;
    void HandOnImagesFolder() override;
    void HandOnFolder(const FileQueueEntry& entry) override;
    void HandOnFile(const FileQueueEntry& entry, bool clearBlacklist, bool blacklisted) override;
    void ReportSkipped(const FileQueueEntry& entry) override;

    // The store once it is open, after the steps that need it; null while it cannot be
    // had (the failure is logged once).
    MediaStore* LibraryStore();
    void IdlePass(MediaStore& store);
    void BuildFolderArt(MediaStore& store);

    ScanModule& module_;
    AppObjectState context_;
    std::wstring imagesFolder_;
    std::wstring dataFolder_;
    std::wstring installFolder_;
    std::wstring deviceIdentity_;
    BOOL paused_ = FALSE;
    FileQueuePtr queue_;
    GUID session_{};
    SessionScript script_;
    bool libraryReady_ = false;
    // Without a script object the session ends at once.
    bool scriptObjectFailed_ = false;
    bool storeFailureLogged_ = false;
    DWORD scanFolderCounter_ = 0;
    bool folderArtPending_ = false;
    bool cleanUpPending_ = true;
    int cleanUps_ = 0;
    int folderArtBuilds_ = 0;
};
