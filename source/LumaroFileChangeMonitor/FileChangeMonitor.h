#pragma once
// The file change monitor: watches the roots of the scan folders and the Images
// folder, keeps every change that concerns the library pending until its file has
// settled, and hands the changes one by one to the file-change queue.
//
// Threads: the service thread (Start, Shutdown, the hidden window "LumaroDeviceMon"
// and everything it runs: MonitorDrives, volume arrival and removal, watch start
// and stop), the completion thread (reads of every watch and AddFileChange), the
// database worker (the queue, the scan-folder reloads, the daily clean-up, the
// settling passes and the release of its memory after a quiet spell) and the mount
// watch. The completion thread and the worker never start or stop watches: they post
// to the window.
#include "LumaroFileChangeMonitor/DriveWatch.h"
#include "LumaroFileChangeMonitor/PendingChanges.h"
#include "common/FileQueue.h"
#include "medialib/context/AppObjectState.h"
#include "medialib/store/IdleMemorySpell.h"
#include "medialib/store/MediaStore.h"
#include "platform/fs/Drives.h"
#include "platform/fs/MountWatch.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Handle.h"
#include "platform/window/WindowTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

constexpr UINT WM_MONITOR_DRIVES = WM_APP + 23;
constexpr UINT_PTR kRetryTimer = 1000;

class FileChangeMonitor {
public:
    struct Options {
        // The wait of timer 1000 before a failed root is tried again.
        UINT retryMilliseconds = 60000;
        // Where volumes are read from; tests give their own mount table.
        DriveSources drives;
        // Times the worker's quiet spells; tests give a manual clock.
        Clock* clock = &SystemClock();
        // Tests: every root is walked at the poll interval as a network share's is.
        bool pollEveryRoot = false;
    };

    FileChangeMonitor();
    explicit FileChangeMonitor(Options options);
    ~FileChangeMonitor();
    FileChangeMonitor(const FileChangeMonitor&) = delete;
    FileChangeMonitor& operator=(const FileChangeMonitor&) = delete;

    // On the service thread. S_OK with *stopRequested set when the stop event came
    // first; the worker's failure when it ended before it was ready.
    HRESULT Start(bool* stopRequested);
    // Copes with any part of a start: no window, no worker, no completion thread.
    void Shutdown();
    HANDLE StopEvent() const { return stopEvent_.Get(); }

    void MonitorDrives();
    void MonitorDrive(const std::wstring& mountPoint, DriveKind kind);
    void StopDrive(const std::wstring& mountPoint);
    bool StopWatch(const std::wstring& root);
    bool StopAllWatches();
    bool HasWatch(const std::wstring& root);
    LRESULT OnDeviceChange(WPARAM event, LPARAM header);

    // Filters one notification and keeps it as a pending change when it concerns
    // the library. On the completion thread.
    void AddFileChange(const std::wstring& path, const std::wstring& newPath, FileChangeType kind);
    // A root whose changes were lost: the worker queues a folder import of it.
    void RequestImport(const std::wstring& root);
    // Tells the service thread that a watch was dropped.
    void WatchDropped();

    // The settling pass: takes at most one change; true with it in `taken`.
    bool TakeSettledChange(PendingChange& taken);

    AppObjectState& Context() { return context_; }
    PendingChanges& Pending() { return pending_; }
    void SetMonitoring(bool on) { monitoring_ = on; }
    HWND Window() const { return window_; }
    MountWatch* Mounts() { return mountWatch_.get(); }
    std::size_t WatchCount();
    // How often the worker handed its memory back (tests).
    int IdleMemoryReleases() const { return idleSpell_.Releases(); }

private:
    static DWORD WorkerThreadProc(void* monitor);
    static DWORD CompletionThreadProc(void* monitor);
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void SetFolders();
    HRESULT DatabaseWorker();
    // True when there were imports to queue.
    bool QueueImports();
    // True when the clean-up was due and ran.
    bool CleanUpIfDue(MediaStore& store);
    void CompletionLoop();
    DWORD OpenWatch(const std::wstring& root);
    void FailedRoot(const std::wstring& root, DWORD error);
    void FreeDroppedWatches();
    std::vector<std::wstring> WatchRoots();
    void MountChanged(bool arrived, const Drive& drive);

    Options options_;
    AppObjectState context_;
    std::mutex watchLock_;
    std::vector<std::unique_ptr<DriveWatch>> watches_;
    PendingChanges pending_;
    std::wstring dataFolder_;
    std::wstring imagesFolder_;
    std::wstring queueBase_;
    std::atomic<LONG> monitoring_{0};
    FileQueuePtr queue_;
    HWND window_ = nullptr;
    UniqueHandle completionThread_;
    UniqueHandle workerThread_;
    std::atomic<HRESULT> workerResult_{S_OK};
    UniqueHandle readyEvent_;
    UniqueHandle stopEvent_;
    std::unique_ptr<DirectoryWatchQueue> watchQueue_;
    std::unique_ptr<MountWatch> mountWatch_;
    double lastCleanup_ = 0;
    std::mutex importLock_;
    std::vector<std::wstring> imports_;
    // Roots whose watch was dropped: watched again, they get a folder import.
    std::set<std::wstring> droppedRoots_;
    // The worker's: what its store and the heap keep after a busy spell goes back once
    // the worker has done nothing for a while.
    IdleMemorySpell idleSpell_;
};
