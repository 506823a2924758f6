/*
 * Keeps a directory watch open for each root and routes what the watches report into the pending
 * changes. Start loads the stored state, makes the hidden window, waits for the worker and then
 * opens the watches; Shutdown takes this down in a fixed order. Watches are opened and stopped on
 * the window's thread, which other threads reach by message: mount notices are sent, dropped
 * watches posted. The watches share one queue, created with the first root, and one completion
 * thread, which hands a packet to the watch whose address is its key. watchLock_ guards the list
 * of watches, importLock_ the roots waiting for an import.
 */
#include "LumaroFileChangeMonitor/FileChangeMonitor.h"

#include "common/Folders.h"
#include "common/Settings.h"
#include "common/TraceLog.h"
#include "medialib/art/ArtFolderLayout.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr wchar_t kWindowName[] = L"LumaroDeviceMon";

// Compares whole path components: with the folder "/mnt/a", "/mnt/a/x" matches but "/mnt/ab" does
// not, as its character at index 6 is 'b' and not a slash. The folder must come without a trailing
// slash, "/" aside.
bool IsAtOrBelow(const std::wstring& path, const std::wstring& folder)
{
    // "/" already ends in the separator, so the test below would look for a second slash and turn
    // "/home" away.
    if (folder == L"/") {
        return true;
    }
    return path == folder
        || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == L'/');
}

} // namespace

FileChangeMonitor::FileChangeMonitor() : FileChangeMonitor(Options{})
{}

// options_ is declared ahead of idleSpell_, so it is ready when its clock is dereferenced; the
// clock must not be null. Both events are manual-reset, so a stop signalled before Start reaches
// its wait is still seen there.
FileChangeMonitor::FileChangeMonitor(Options options)
        : options_(std::move(options)),
          readyEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          stopEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          idleSpell_(*options_.clock)
{}

FileChangeMonitor::~FileChangeMonitor() = default;

void FileChangeMonitor::SetFolders()
{
    dataFolder_ = GetCommonDataFolder();
    context_.SetDataFolder(dataFolder_);
    imagesFolder_ = dataFolder_ + L"Images";
    FolderTree::AddImagesFolder(context_, imagesFolder_);
    // A failure here is only logged; the monitor starts all the same.
    if (!EnsureArtFolders(imagesFolder_ + L"/")) {
        GetTraceLog().Info2(L"Failed to create the art folders in ", imagesFolder_.c_str());
    }
    queueBase_ = dataFolder_ + L"ImportQueue";
}

HRESULT FileChangeMonitor::Start(bool* stopRequested)
{
    SetFolders();
    ULONGLONG cleanup = 0;
    Settings::GetQword(L"LastDBValueCleanup", 0, &cleanup);
    // The setting holds the bit pattern of a double, so the bytes are copied and not converted;
    // the default 0 gives 0.0.
    std::memcpy(&lastCleanup_, &cleanup, sizeof cleanup);
    {
        // Loaded before the worker and the watches run, so changes left from an earlier run stand
        // ahead of new ones.
        std::lock_guard guard(pending_.Lock());
        pending_.Load();
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.lpszClassName = kWindowName;
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, kWindowName, kWindowName, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (window_ == nullptr) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    // Messages that arrive during the window's creation find no pointer yet, and WindowProc gives
    // them the default handling.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    workerThread_.Reset(CreateThread(nullptr, 0, WorkerThreadProc, this, 0, nullptr));
    if (!workerThread_) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    // If several are signalled the lowest index counts, so a worker that has ended is reported
    // even when it set the ready event first.
    const HANDLE waits[] = {workerThread_.Get(), readyEvent_.Get(), stopEvent_.Get()};
    switch (WaitForMultipleObjects(3, waits, FALSE, INFINITE)) {
    case WAIT_OBJECT_0:
        // Ending this early is a failure even if the worker's own result is a success code.
        return FAILED(workerResult_.load()) ? workerResult_.load() : E_FAIL;
    case WAIT_OBJECT_0 + 1:
        MonitorDrives();
        mountWatch_ = std::make_unique<MountWatch>(
            options_.drives, [this](bool arrived, const Drive& drive) { MountChanged(arrived, drive); });
        if (!mountWatch_->Start()) {
            GetTraceLog().Info(L"Volume arrival and removal are not followed");
        }
        return S_OK;
    case WAIT_OBJECT_0 + 2:
        *stopRequested = true;
        return S_OK;
    default:
        return E_UNEXPECTED;
    }
}

void FileChangeMonitor::Shutdown()
{
    // First the window: a mount notice waiting on it is answered, so its thread can end.
    if (window_ != nullptr) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
    mountWatch_.reset();
    // Done while the completion thread still runs, since each Stop waits for its confirmation.
    StopAllWatches();
    // Must precede the wait for the worker, which ends on this event.
    SetEvent(stopEvent_.Get());
    if (completionThread_) {
        WaitForSingleObject(completionThread_.Get(), INFINITE);
        completionThread_.Reset();
    }
    if (workerThread_) {
        WaitForSingleObject(workerThread_.Get(), INFINITE);
        workerThread_.Reset();
    }
    // What was stored after the worker's last write.
    pending_.WriteMirror();
    // Freed only now, as the completion thread reads from it until it has ended.
    watchQueue_.reset();
}

LRESULT FileChangeMonitor::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<FileChangeMonitor*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_DEVICECHANGE:
        self->OnDeviceChange(wParam, lParam);
        return TRUE;
    case WM_MONITOR_DRIVES:
        self->MonitorDrives();
        return 0;
    case WM_TIMER:
        // Makes the timer fire once; MonitorDrives sets it again if a root still fails.
        KillTimer(window, kRetryTimer);
        self->MonitorDrives();
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

std::vector<std::wstring> FileChangeMonitor::WatchRoots()
{
    std::vector<std::wstring> roots = context_.GetScanFolderRoots();
    // The Images folder is watched even if no scan folder brings it in, but is not listed twice
    // when it is a scan root itself.
    if (std::find(roots.begin(), roots.end(), imagesFolder_) == roots.end()) {
        roots.push_back(imagesFolder_);
    }
    return roots;
}

// Brings the watches in line with WatchRoots: stops those whose root is no longer listed, opens
// the missing ones and leaves the rest running, so it can be called again at any time on the
// service thread.
void FileChangeMonitor::MonitorDrives()
{
    // Comes first, or HasWatch would still find the dropped watches and their roots would not be
    // opened again.
    FreeDroppedWatches();
    if (monitoring_ == 0) {
        StopAllWatches();
        return;
    }
    const std::vector<std::wstring> roots = WatchRoots();
    // The names are copied under the lock and stopped after its release, because StopWatch takes
    // watchLock_ itself.
    std::vector<std::wstring> stale;
    {
        std::lock_guard guard(watchLock_);
        for (const auto& watch : watches_) {
            if (std::find(roots.begin(), roots.end(), watch->Root()) == roots.end()) {
                stale.push_back(watch->Root());
            }
        }
    }
    for (const std::wstring& root : stale) {
        StopWatch(root);
    }
    bool failed = false;
    for (const std::wstring& root : roots) {
        if (HasWatch(root)) {
            continue;
        }
        GetTraceLog().Info2(L"Start monitoring drive ", root.c_str());
        if (const DWORD error = OpenWatch(root); error != 0) {
            FailedRoot(root, error);
            failed = true;
        } else if (droppedRoots_.erase(root) != 0) {
            // Changes between the drop and now went unseen, so the whole root is imported. A root
            // that fails to open keeps its place in droppedRoots_ for a later pass.
            RequestImport(root);
        }
    }
    if (failed && window_ != nullptr) {
        SetTimer(window_, kRetryTimer, options_.retryMilliseconds, nullptr);
    }
}

void FileChangeMonitor::FailedRoot(const std::wstring& root, DWORD error)
{
    GetTraceLog().ErrorInt(L"Failed to monitor drive ", static_cast<LONG>(error));
    if (error == ERROR_NO_SYSTEM_RESOURCES) {
        GetTraceLog().Info2(L"The watch budget fs.inotify.max_user_watches ran out watching ", root.c_str());
    }
}

// Opens the roots that an arriving volume makes reachable: a mount at "/mnt/disk" opens
// "/mnt/disk/Music" but not "/mnt/disk2". Volumes that are not fixed, or hold no scan folder, are
// ignored.
void FileChangeMonitor::MonitorDrive(const std::wstring& mountPoint, DriveKind kind)
{
    if (kind != DriveKind::Fixed || monitoring_ == 0 || !context_.HasScanFolderOnRoot(mountPoint)) {
        return;
    }
    for (const std::wstring& root : WatchRoots()) {
        if (!IsAtOrBelow(root, mountPoint) || HasWatch(root)) {
            continue;
        }
        GetTraceLog().Info2(L"Start monitoring drive ", root.c_str());
        if (const DWORD error = OpenWatch(root); error != 0) {
            GetTraceLog().ErrorInt(L"Failed to monitor drive ", static_cast<LONG>(error));
        }
    }
}

void FileChangeMonitor::StopDrive(const std::wstring& mountPoint)
{
    std::vector<std::wstring> below;
    {
        std::lock_guard guard(watchLock_);
        for (const auto& watch : watches_) {
            if (IsAtOrBelow(watch->Root(), mountPoint)) {
                below.push_back(watch->Root());
            }
        }
    }
    for (const std::wstring& root : below) {
        StopWatch(root);
    }
}

LRESULT FileChangeMonitor::OnDeviceChange(WPARAM event, LPARAM header)
{
    const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(header);
    if (volume == nullptr || volume->dbcv_devicetype != DBT_DEVTYP_VOLUME) {
        return TRUE;
    }
    if (event == DBT_DEVICEARRIVAL) {
        MonitorDrive(volume->dbcv_mountpoint, volume->dbcv_kind);
    } else if (event == DBT_DEVICEREMOVECOMPLETE) {
        StopDrive(volume->dbcv_mountpoint);
    }
    return TRUE;
}

void FileChangeMonitor::MountChanged(bool arrived, const Drive& drive)
{
    DEV_BROADCAST_VOLUME volume{};
    volume.dbcv_size = sizeof volume;
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    volume.dbcv_kind = drive.kind;
    const std::wstring mountPoint = Utf8ToWide(drive.mountPoint);
    // Must be strictly shorter than the array, so that a zero of the initialisation remains as
    // terminator; a longer mount point is not reported.
    if (mountPoint.size() >= std::size(volume.dbcv_mountpoint)) {
        return;
    }
    std::copy(mountPoint.begin(), mountPoint.end(), volume.dbcv_mountpoint);
    // Sent, not posted: the call returns after the window has handled the notice, so the structure
    // can live on this thread's stack.
    SendMessageW(window_, WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                 reinterpret_cast<LPARAM>(&volume));
}

bool FileChangeMonitor::HasWatch(const std::wstring& root)
{
    std::lock_guard guard(watchLock_);
    return std::any_of(watches_.begin(), watches_.end(), [&](const auto& watch) { return watch->Root() == root; });
}

std::size_t FileChangeMonitor::WatchCount()
{
    std::lock_guard guard(watchLock_);
    return watches_.size();
}

// Holds watchLock_ while Stop waits for the completion thread, so nothing that runs on that thread
// may take this lock.
bool FileChangeMonitor::StopWatch(const std::wstring& root)
{
    if (!watchQueue_) {
        return false;
    }
    std::lock_guard guard(watchLock_);
    for (auto it = watches_.begin(); it != watches_.end(); ++it) {
        if ((*it)->Root() == root) {
            GetTraceLog().Info2(L"Stop monitoring drive ", root.c_str());
            (*it)->Stop(*watchQueue_);
            watches_.erase(it);
            return true;
        }
    }
    return false;
}

bool FileChangeMonitor::StopAllWatches()
{
    std::lock_guard guard(watchLock_);
    if (!watchQueue_) {
        watches_.clear();
        return false;
    }
    for (const auto& watch : watches_) {
        GetTraceLog().Info2(L"Stop monitoring drive ", watch->Root().c_str());
        watch->Stop(*watchQueue_);
    }
    watches_.clear();
    if (completionThread_) {
        // A packet with key 0 ends CompletionLoop. It is posted after the stops, which need the
        // loop to answer them. The queue itself stays, and the next OpenWatch starts a new thread
        // on it.
        watchQueue_->Post(0, nullptr, 0);
        WaitForSingleObject(completionThread_.Get(), INFINITE);
        completionThread_.Reset();
    }
    return true;
}

// Remembers each dropped root before freeing its watch, so that MonitorDrives can ask for an
// import once the root is open again.
void FileChangeMonitor::FreeDroppedWatches()
{
    std::lock_guard guard(watchLock_);
    for (auto it = watches_.begin(); it != watches_.end();) {
        if ((*it)->Dropped()) {
            droppedRoots_.insert((*it)->Root());
            it = watches_.erase(it);
        } else {
            ++it;
        }
    }
}

void FileChangeMonitor::WatchDropped()
{
    // Posted, because the service thread may be waiting in Stop for this very thread; a send would
    // leave each waiting for the other.
    PostMessageW(window_, WM_MONITOR_DRIVES, 0, 0);
}

void FileChangeMonitor::RequestImport(const std::wstring& root)
{
    std::lock_guard guard(importLock_);
    imports_.push_back(root);
}

// Returns 0 or a Win32 error code. The watch joins the list only after its first read is armed, so
// on failure the list holds no entry for the root.
DWORD FileChangeMonitor::OpenWatch(const std::wstring& root)
{
    const std::string path = WideToUtf8(root);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return ERROR_BAD_PATHNAME;
    }
    // Keeps to one watch per root.
    StopWatch(root);
    // The queue is set up once and outlives StopAllWatches, so a changed "NetworkPollSeconds" has
    // no effect on a queue that already exists.
    if (!watchQueue_) {
        DWORD error = 0;
        watchQueue_ = DirectoryWatchQueue::Create(error);
        if (!watchQueue_) {
            return error;
        }
        // Passed without the trailing slash of dataFolder_, which SetFolders must have filled by
        // now.
        watchQueue_->SetSkippedFolder(WideToUtf8(dataFolder_.substr(0, dataFolder_.size() - 1)));
        // Folders on network shares are walked for other machines' changes, by default
        // once a minute; "NetworkPollSeconds" sets how often (at least once a second).
        DWORD pollSeconds = 60;
        Settings::GetDword(L"NetworkPollSeconds", 60, &pollSeconds);
        watchQueue_->SetPollInterval(std::chrono::seconds(std::max<DWORD>(pollSeconds, 1)));
        if (options_.pollEveryRoot) {
            watchQueue_->PollEveryRoot();
        }
        watchQueue_->SetDroppedNameHandler([](const std::string& name) {
            GetTraceLog().Info2(L"Change dropped: the name is not UTF-8: ", Utf8ToWide(name).c_str());
        });
    }
    auto watch = std::make_unique<DriveWatch>(*this, root);
    int rootId = 0;
    // The watch's address becomes the key that CompletionLoop casts back. It stays the same when
    // the unique_ptr moves into watches_, and it cannot be 0, the key that ends the loop.
    if (const DWORD error = watchQueue_->OpenRoot(path, reinterpret_cast<std::uintptr_t>(watch.get()), rootId);
        error != 0) {
        return error;
    }
    watch->Opened(rootId);
    // Needed before Start, which posts to this thread and waits for its answer.
    if (!completionThread_) {
        completionThread_.Reset(CreateThread(nullptr, 0, CompletionThreadProc, this, 0, nullptr));
        if (!completionThread_) {
            watchQueue_->CloseRoot(rootId);
            const DWORD error = GetLastError();
            return error != 0 ? error : 164;
        }
    }
    if (const DWORD error = watch->Start(*watchQueue_); error != 0) {
        watch->Stop(*watchQueue_);
        return error;
    }
    // Locked only here, since StopWatch above takes the same lock. If the watch is dropped before
    // this point, the posted message waits until the service thread is back in its message loop
    // and finds the watch listed.
    std::lock_guard guard(watchLock_);
    watches_.push_back(std::move(watch));
    return 0;
}

DWORD FileChangeMonitor::CompletionThreadProc(void* monitor)
{
    static_cast<FileChangeMonitor*>(monitor)->CompletionLoop();
    return 0;
}

void FileChangeMonitor::CompletionLoop()
{
    for (;;) {
        WatchPacket packet;
        watchQueue_->Wait(packet);
        if (packet.key == 0) {
            return;
        }
        reinterpret_cast<DriveWatch*>(packet.key)->OnPacket(*watchQueue_, packet);
    }
}
