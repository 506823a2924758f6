// The monitor's database worker: the library store and the file-change queue, the
// scan-folder reloads, the daily clean-up, one settled change per cycle, and the
// memory handed back once it has done nothing for a while.
#include "LumaroFileChangeMonitor/FileChangeMonitor.h"

#include "common/LocalTime.h"
#include "common/MediaFileTypes.h"
#include "common/Settings.h"
#include "common/SystemQueries.h"
#include "common/TraceLog.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/com/Date.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"
#include "platform/registry/RegistryKey.h"
#include "platform/window/Messages.h"

#include <cstring>

namespace {

constexpr int kStoreIndex = 0;
constexpr DWORD kLibraryBusyTimeout = 60000;
constexpr DWORD kIdleWait = 1000;

DATE LocalNow()
{
    const ULONGLONG now = GetLocalFileTime();
    const FILETIME fileTime{static_cast<DWORD>(now), static_cast<DWORD>(now >> 32)};
    SYSTEMTIME systemTime{};
    DATE date = 0;
    FileTimeToSystemTime(&fileTime, &systemTime);
    SystemTimeToVariantTime(&systemTime, &date);
    return date;
}

} // namespace

DWORD FileChangeMonitor::WorkerThreadProc(void* monitor)
{
    auto& self = *static_cast<FileChangeMonitor*>(monitor);
    self.workerResult_ = self.DatabaseWorker();
    return 0;
}

HRESULT FileChangeMonitor::DatabaseWorker()
{
    RegisterMediaStorePath(kStoreIndex, dataFolder_ + L"MediaLibrary.db", dataFolder_, GetDatabaseLcid(),
                           kLibraryBusyTimeout);
    MediaStore* store = nullptr;
    if (const HRESULT hr = GetMediaStoreByIndex(kStoreIndex, &store); FAILED(hr)) {
        GetTraceLog().Error(hr, L"Failed to create media library db");
        return hr;
    }
    DWORD scanFolderCounter = 0;
    FolderTree::LoadScanFolders(context_, false, &scanFolderCounter);
    if (const HRESULT hr = OpenFileQueue(queueBase_, &queue_); FAILED(hr)) {
        GetTraceLog().Error(hr, L"Failed to create import queue db");
        return hr;
    }
    MonitorMode mode = mmNone;
    queue_->GetMonitorMode(&mode);
    monitoring_ = mode == mmFolder;
    SetEvent(readyEvent_.Get());
    // What the start read (the scan folders, a clean-up) goes back after the first spell.
    idleSpell_.NoteWork();
    DWORD wait = kIdleWait;
    while (WaitForSingleObject(stopEvent_.Get(), wait) == WAIT_TIMEOUT) {
        bool worked = false;
        DWORD counter = 0;
        if (SUCCEEDED(store->GetScanFolderCounter(&counter)) && counter != scanFolderCounter) {
            FolderTree::LoadScanFolders(context_, true, &scanFolderCounter);
            PostMessageW(window_, WM_MONITOR_DRIVES, 0, 0);
            worked = true;
        }
        MediaFileTypes::RefreshIfChanged(SuffixChangeConsumer::FileChangeMonitor);
        worked = CleanUpIfDue(*store) || worked;
        if (SUCCEEDED(queue_->GetMonitorMode(&mode)) && (mode == mmFolder) != (monitoring_ != 0)) {
            monitoring_ = mode == mmFolder;
            PostMessageW(window_, WM_MONITOR_DRIVES, 0, 0);
        }
        worked = QueueImports() || worked;
        pending_.WriteMirror();
        PendingChange change;
        const bool taken = TakeSettledChange(change);
        if (worked || taken)
            idleSpell_.NoteWork();
        else
            idleSpell_.ReleaseIfQuiet();
        if (taken) {
            queue_->Add(change.path, change.newPath, change.kind, FileQueueMonitorChange);
            queue_->TrimMonitorEntries();
        }
        wait = taken ? 0 : kIdleWait;
    }
    pending_.WriteMirror();
    queue_.reset();
    return S_OK;
}

bool FileChangeMonitor::QueueImports()
{
    std::vector<std::wstring> roots;
    {
        std::lock_guard guard(importLock_);
        roots.swap(imports_);
    }
    for (const std::wstring& root : roots) {
        queue_->Add(root, L"", fctImport, FileQueueRequest);
    }
    return !roots.empty();
}

bool FileChangeMonitor::CleanUpIfDue(MediaStore& store)
{
    const DATE now = LocalNow();
    if (lastCleanup_ != 0 && now - lastCleanup_ < 1.0) {
        return false;
    }
    TraceLog& log = GetTraceLog();
    log.Error(store.CollectUnusedValues(), L"Failed to collect unused values");
    log.Error(store.RemoveEmptyCategories(), L"Failed to remove empty categories");
    log.Error(store.CollectUnusedPathValues(), L"Failed to collect unused path values");
    lastCleanup_ = now;
    RegistryKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Settings::ProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, key.Put(), nullptr)
        == ERROR_SUCCESS) {
        RegSetValueExW(key.Get(), L"LastDBValueCleanup", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&now),
                       sizeof now);
    }
    return true;
}
