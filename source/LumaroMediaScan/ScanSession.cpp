#include "LumaroMediaScan/ScanSession.h"

#include "LumaroMediaScan/BlacklistWalk.h"
#include "LumaroMediaScan/HeapPolicy.h"
#include "LumaroMediaScan/LauncherWatch.h"
#include "LumaroMediaScan/WorkingSetTrim.h"
#include "common/DiskFull.h"
#include "common/Folders.h"
#include "common/MediaFileTypes.h"
#include "common/Settings.h"
#include "common/SystemQueries.h"
#include "common/TraceLog.h"
#include "common/XmlStringList.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/art/ArtFolderLayout.h"
#include "medialib/art/PictureReadAhead.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/mediafile/FfmpegLibrary.h"
#include "platform/text/Utf.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace {

constexpr DWORD kLibraryBusyTimeout = 60000;
constexpr DWORD kImageCacheBusyTimeout = 10000;
// More than a library of some 300,000 files holds; only address space until read.
constexpr std::int64_t kLibraryMappedBytes = std::int64_t{1} << 30;
constexpr auto kIdleSleep = std::chrono::milliseconds(1000);

// True (and logged) once the program that started the scanner has ended: the session
// ends with it.
bool SessionLauncherEnded()
{
    if (!LauncherEnded())
        return false;
    GetTraceLog().Info(L"The program that started the import has ended");
    return true;
}

} // namespace

ScanSession::ScanSession(ScanModule& module) : module_(module), context_(kStoreIndex)
{}

ScanSession::~ScanSession() = default;

void ScanSession::Run(REFGUID session)
{
    Start(session);
    MainLoop();
    Finish();
}

void ScanSession::Start(REFGUID session)
{
    dataFolder_ = GetCommonDataFolder();
    installFolder_ = GetInstallPath();
    context_.SetDataFolder(dataFolder_);
    MediaFileTypes::Init(installFolder_ + L"Suffixes.xml", dataFolder_ + L"Suffixes.xml");
    movieSetPatterns_.clear();
    LoadXmlStringList(installFolder_ + L"MovieSetNumberPatterns.xml", &movieSetPatterns_);

    FolderTree::AddImagesFolder(context_, dataFolder_ + L"Images");
    imagesFolder_ = dataFolder_ + L"Images/";
    if (!EnsureArtFolders(imagesFolder_))
        GetTraceLog().Info2(L"Failed to create the art folders in ", imagesFolder_.c_str());

    if (const HRESULT hr = OpenFileQueue(dataFolder_ + L"ImportQueue", &queue_); FAILED(hr))
        GetTraceLog().Error(hr, L"Failed to open the import queue");
    module_.InitFilterPrefs();
    session_ = session;
    if (queue_)
        queue_->SetImportingFilename(L"");
    // The machine's value only: the identity is the machine's, whoever runs the scan.
    deviceIdentity_ = Settings::GetMachineString(L"UPnPUDN", kMaxDeviceIdentity);
}

void ScanSession::MainLoop()
{
    if (!queue_)
        return;
    RegisterLibrary();
    for (;;) {
        const PassResult result = RunPass();
        if (result == PassResult::End || SessionLauncherEnded())
            break;
        if (result == PassResult::Handled)
            continue;
        std::this_thread::sleep_for(kIdleSleep);
        if (FAILED(queue_->CheckSession(session_)) || SessionLauncherEnded())
            break;
    }
    script_.Close();
}

void ScanSession::Finish()
{
    if (queue_)
        queue_->SetImportingFilename(L"");
    queue_.reset();
    module_.StopReadingAhead();
    pictureReadAhead_.reset();
    module_.ShutdownQuickTime();
}

void ScanSession::RegisterLibrary()
{
    RegisterMediaStorePath(kStoreIndex, dataFolder_ + L"MediaLibrary.db", dataFolder_, GetDatabaseLcid(),
                           kLibraryBusyTimeout);
}

MediaStore* ScanSession::LibraryStore()
{
    MediaStore* store = nullptr;
    if (const HRESULT hr = GetMediaStoreByIndex(kStoreIndex, &store); FAILED(hr)) {
        // Taking entries now would lose them: every store call would fail. The loop
        // idles and tries again at the next pass.
        if (!storeFailureLogged_)
            GetTraceLog().Error(hr, L"Media library cannot be opened; the queue waits");
        storeFailureLogged_ = true;
        return nullptr;
    }
    if (libraryReady_)
        return store;
    // A walk reads the rows of every folder once: mapped, a page costs no copy and no
    // allocation, and what it maps stays shared with the file's cache.
    store->MapFileForReading(kLibraryMappedBytes);
    // The store's open set the image cache's default time-out; the scanner waits longer.
    SetImageCacheDbPath(dataFolder_ + L"Thumbnail.db", kImageCacheBusyTimeout);
    ImageCache::ForCurrentThread();
    FolderTree::LoadScanFolders(context_, true, &scanFolderCounter_);
    // Marks left by an earlier session are renewed once the queue is empty: the files
    // queued now come first.
    folderArtPending_ = true;
    script_.OpenDatabase(dataFolder_);
    const std::wstring scriptPath = installFolder_ + L"ImportScript.js";
    if (const HRESULT hr = script_.Load(SessionScript::ReadText(scriptPath), scriptPath); FAILED(hr)) {
        GetTraceLog().Error(hr, L"Failed to create the import script object");
        scriptObjectFailed_ = true;
        return nullptr;
    }
    libraryReady_ = true;
    return store;
}

ScanSession::PassResult ScanSession::RunPass()
{
    MediaStore* store = LibraryStore();
    if (scriptObjectFailed_)
        return PassResult::End;
    if (!store)
        return PassResult::Idle;

    DWORD counter = 0;
    if (SUCCEEDED(store->GetScanFolderCounter(&counter)) && counter != scanFolderCounter_)
        FolderTree::LoadScanFolders(context_, true, &scanFolderCounter_);
    module_.Prefs().RefreshIfChanged();

    paused_ = FALSE;
    queue_->IsImportPaused(&paused_);
    if (paused_) {
        IdlePass(*store);
        return PassResult::Idle;
    }

    FileQueueEntry entry;
    const HRESULT hr = queue_->GetFirst(session_, &entry);
    if (hr == E_INVALIDARG)
        return PassResult::End;
    if (hr != S_OK) {
        // Folder art reads no media file, only the library and the image cache.
        if (cleanUpPending_)
            ReleaseIdleMemory(*store, true);
        const bool fileQueued = folderArtPending_ && BuildFolderArt(*store);
        queue_->SetImportingFilename(L"");
        IdlePass(*store);
        // A file queued while the folder art ran is taken at once.
        return fileQueued ? PassResult::Handled : PassResult::Idle;
    }
    // A hand-on that ran out of space did not finish what its mark says was handed on.
    if (retryEntry_ == entry.id)
        entry.count = 0;
    retryEntry_.reset();

    const DiskFullWatch diskFull;
    const EntryAction action = HandOnQueueEntry(entry, imagesFolder_, *this);
    // Probes opened ahead and not asked for are closed with their entry, and so are
    // the pictures made ahead.
    filesAfterNext_.clear();
    knownFolderFiles_.Forget();
    module_.ExpectProbes({});
    if (pictureReadAhead_)
        pictureReadAhead_->Expect({});
    if (diskFull.Seen()) {
        // The file's mark goes back; a walk has taken back its own.
        if (action == EntryAction::ProcessFile)
            queue_->UpdateEntry(session_, entry.id, entry.filename, 0);
        retryEntry_ = entry.id;
        return WaitForSpace(entry.filename);
    }
    waitingForSpace_ = false;
    folderArtPending_ = true;
    cleanUpPending_ = true;
    // The folder walker copies the paused flag while it works: a paused walk keeps
    // its entry, with its progress, for later.
    if (paused_)
        return PassResult::Handled;
    const HRESULT removed = queue_->RemoveForSession(session_, entry.id);
    if (removed == E_INVALIDARG)
        return PassResult::End;
    // Done but still queued: its mark makes the next run skip what was handed on.
    return diskFull.Seen() ? WaitForSpace(entry.filename) : PassResult::Handled;
}

ScanSession::PassResult ScanSession::WaitForSpace(const std::wstring& what)
{
    if (!waitingForSpace_)
        GetTraceLog().Error1(kDiskFull, L"Import waits for disk space", what.c_str());
    waitingForSpace_ = true;
    queue_->SetImportingFilename(L"");
    return PassResult::Idle;
}

void ScanSession::IdlePass(MediaStore& store)
{
    if (!cleanUpPending_)
        return;
    ++cleanUps_;
    const DiskFullWatch diskFull;
    // What this scanner changed is all its clean-up can find: after entries that wrote
    // nothing (an unchanged library's start) there is nothing to collect. The first
    // pass of a session always runs, for what an ended scanner left.
    if (!cleanedUpAtChange_ || *cleanedUpAtChange_ != store.ChangedRowCount()) {
        ++storeCleanUps_;
        TraceLog& log = GetTraceLog();
        log.Error(store.CollectUnusedValues(), L"Failed to collect unused values");
        log.Error(store.RemoveEmptyCategories(), L"Failed to remove empty categories");
        log.Error(store.CollectUnusedPathValues(), L"Failed to collect unused path values");
        cleanedUpAtChange_ = store.ChangedRowCount();
    }
    cleanUpPending_ = diskFull.Seen();
    if (cleanUpPending_)
        cleanedUpAtChange_.reset();
    ReleaseIdleMemory(store, false);
    // The idle program keeps only what it touches while it waits.
    TrimFileWorkingSet();
}

void ScanSession::ReleaseIdleMemory(MediaStore& store, bool beforeFolderArt)
{
    // The folder art reads the databases' pages: released before it, they were read and
    // allocated again page by page. The idle pass after the art releases them and trims
    // the heaps once.
    const FreedHeapHandBack handBack(!beforeFolderArt);
    module_.StopReadingAhead();
    pictureReadAhead_.reset();
    ReleaseUnusedFfmpeg();
    if (beforeFolderArt)
        return;
    store.ReleaseCachedPages();
    if (ImageCache* imageCache = ImageCache::ForCurrentThread())
        imageCache->ReleaseCachedPages();
}

bool ScanSession::BuildFolderArt(MediaStore& store)
{
    ++folderArtBuilds_;
    const DiskFullWatch diskFull;
    // A file queued meanwhile goes first: the run stops before its next container and
    // the next idle pass goes on with the marks left.
    const HRESULT hr = store.BuildFolderArt([this] {
        LONG count = 0;
        return SUCCEEDED(queue_->GetCount(session_, &count)) && count > 0;
    });
    // What met a full disk kept its mark: the next idle pass makes it.
    folderArtPending_ = hr == S_FALSE || diskFull.Seen();
    if (!diskFull.Seen()) {
        GetTraceLog().Error(hr, L"Failed to build folder art");
        waitingForSpace_ = false;
    } else if (!waitingForSpace_) {
        GetTraceLog().Error(kDiskFull, L"Folder art waits for disk space");
        waitingForSpace_ = true;
    }
    return hr == S_FALSE;
}

bool ScanSession::IsBlacklisted(const std::wstring& path, bool walkUp)
{
    MediaStore* store = FindThreadMediaStore(kStoreIndex);
    if (!store)
        return false;
    const auto listed = [store](std::wstring_view candidate) {
        BOOL found = FALSE;
        store->IsBlacklisted(candidate, &found);
        return found != FALSE;
    };
    const auto isScanFolder = [this](std::wstring_view candidate) { return context_.IsScanFolder(candidate); };
    return IsListedWalkingUp(path, walkUp, listed, isScanFolder);
}

bool ScanSession::IsFolder(const std::wstring& path)
{
    std::error_code error;
    return std::filesystem::is_directory(WideToUtf8(path), error);
}

void ScanSession::MarkHandedOn(const FileQueueEntry& entry)
{
    // Before the hand-on, so a restart knows the file was tried (HandOnMark.h). The entry
    // leaves the queue once its file is done.
    queue_->UpdateEntry(session_, entry.id, entry.filename, entry.count + 1);
}

void ScanSession::HandOnImagesFolder()
{
    ScanImagesFolder();
}

void ScanSession::HandOnFolder(const FileQueueEntry& entry)
{
    lookupSettings_.reset();
    ScanFolderEntry(entry.filename, entry.filenameCurrent, entry.id, entry.count, entry.fileChangeType);
}

void ScanSession::HandOnFile(const FileQueueEntry& entry, bool clearBlacklist, bool blacklisted)
{
    lookupSettings_.reset();
    ProcessQueueEntry(entry, clearBlacklist, blacklisted, -1, nullptr);
}

void ScanSession::ReportSkipped(const FileQueueEntry& entry)
{
    GetTraceLog().Info2(L"Skipped a change handed on before the scanner restarted: ", entry.filename.c_str());
}
